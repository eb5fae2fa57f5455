"""The header as Python sees it: a read-only mapping of its valid records, the generic header a
mapping of its texts, plain values for JSON, and records, identifiers and ranges that print
their values, with texts as str."""
from __future__ import annotations

import json
import math
import random
import struct
from collections.abc import Mapping

import pytest

from conftest import SOURCE_DIR, header_from_text

TEXT = """\
start_run: 4711
UUID: 0d9e2a2c-59b5-4c0e-9a8a-1f3f1c1e7a11
detector: geometry/detector_v2.detx
simul: bRelGan 4.2 2026-11-30 08:15:00
simul: photon-tracker 1.7 2026-12-01 14:02:11
cut_nu: 100 1e+08 -1 1
genvol: -117.2 539.5 205.7 8.4e+08 200000
flux: 14 atmospheric flux_nu_mu.dat flux_anti_nu_mu.dat
myowntag: some words
zeta: more words
end_event:
"""

VALID = ["start_run", "UUID", "detector", "simul", "cut_nu", "genvol", "flux"]


@pytest.fixture()
def header(jokrav):
    return header_from_text(jokrav, TEXT)


def test_header_is_a_mapping_of_its_valid_records(header) -> None:
    assert isinstance(header, Mapping)
    assert list(header) == list(header.keys()) == VALID
    assert len(header) == len(list(header)) == len(header.keys()) == len(header.items()) == len(header.values())
    assert bool(header)
    assert [name for name, _ in header.items()] == VALID
    assert all(name in header for name in VALID)
    # the unknown tags and the records that are not valid are no keys
    for name in ("myowntag", "zeta", "cut_in", "nosuchthing", 42):
        assert name not in header
        assert header.get(name) is None and header.get(name, "x") == "x"
    assert header.unknown_tags() == {"myowntag": "some words", "zeta": "more words"}
    with pytest.raises(KeyError, match=r"unknown_tags\(\)\['myowntag'\]"):
        header["myowntag"]
    assert dict(header).keys() == set(VALID)
    assert header.get("genvol").numberOfEvents == 200000.0


@pytest.mark.parametrize("name, count", [("detector", 1), ("simul", 2), ("flux", 1)])
def test_list_records_are_lists(header, name: str, count: int) -> None:
    records = header[name]
    assert type(records) is list and len(records) == count
    assert all(type(record).__name__ == name for record in records)
    assert [repr(r) for r in dict(header)[name]] == [repr(r) for r in records]


def test_records_are_the_headers_own_and_the_mapping_is_read_only(header) -> None:
    header["simul"][0].program = "changed"
    assert header.simul[0].program == "changed"
    with pytest.raises(TypeError, match="read only"):
        header["genvol"] = header["genvol"]
    with pytest.raises(TypeError, match="read only"):
        del header["genvol"]
    assert "genvol" in header


def test_to_dict_gives_plain_values_for_json(header) -> None:
    values = header.to_dict()
    assert list(values) == VALID
    assert json.loads(json.dumps(values)) == {
        "start_run": {"run_id": 4711},
        "UUID": "0d9e2a2c-59b5-4c0e-9a8a-1f3f1c1e7a11",
        "detector": [{"program": "?", "filename": "geometry/detector_v2.detx"}],
        "simul": [{"program": "bRelGan", "version": "4.2", "date": "2026-11-30", "time": "08:15:00"},
                  {"program": "photon-tracker", "version": "1.7", "date": "2026-12-01", "time": "14:02:11"}],
        "cut_nu": {"E": {"lower": 100.0, "upper": 1e8}, "cosT": {"lower": -1.0, "upper": 1.0}},
        "genvol": {"zmin": -117.2, "zmax": 539.5, "r": 205.7, "volume": 8.4e8, "numberOfEvents": 2e5},
        "flux": [{"type": 14, "key": "atmospheric", "file_1": "flux_nu_mu.dat", "file_2": "flux_anti_nu_mu.dat"}],
    }
    # every record of a header with all of them, also end_event
    header.push()
    values = header.to_dict()
    assert len(values) == 31 and values["end_event"] == {}
    json.dumps(values)


def test_every_text_is_a_str(jokrav, header) -> None:
    header.push()
    texts = 0
    for name, value in header.items():
        for record in value if isinstance(value, list) else [value]:
            for field in jokrav.records.fields(record):
                member = getattr(record, field)
                assert not isinstance(member, bytes) and type(member).__name__ != "string", (name, field)
                texts += isinstance(member, str)
    assert texts >= 12
    assert isinstance(header["UUID"].toString(), str)
    words = header_from_text(jokrav, "physics: bRelGan 4.2 (deep  inelastic)\nend_event:\n")["physics"][0].getWords()
    assert words == ["bRelGan", "4.2", "(deep", "inelastic)"]


@pytest.mark.parametrize("expression, expected", [
    ('header["genvol"]', "genvol(zmin=-117.2, zmax=539.5, r=205.7, volume=8.4e+08, numberOfEvents=2e+05)"),
    ('header["start_run"]', "start_run(run_id=4711)"),
    ('header["simul"][1]', "simul(program='photon-tracker', version='1.7', date='2026-12-01', time='14:02:11')"),
    ('header["detector"]', "[detector(program='?', filename='geometry/detector_v2.detx')]"),
    ('header["cut_nu"]', "cut_nu(E=JRange_t(100, 1e+08), cosT=JRange_t(-1, 1))"),
    ('header["cut_nu"].E', "JRange_t(100, 1e+08)"),
    ('header["UUID"]', "JUUID('0d9e2a2c-59b5-4c0e-9a8a-1f3f1c1e7a11')"),
    ('header.coord_origin', "coord_origin(x=0, y=0, z=0)"),
    ('header.end_event', "end_event()"),
    ('header.time_interval', "time_interval(t1=0, t2=0)"),
])
def test_records_identifiers_and_ranges_print_their_values(header, expression: str, expected: str) -> None:
    value = eval(expression, {"header": header})  # noqa: S307
    assert repr(value) == expected
    if expression == 'header["UUID"]':
        assert str(value) == "0d9e2a2c-59b5-4c0e-9a8a-1f3f1c1e7a11"
    elif not isinstance(value, list):
        assert str(value) == expected


def test_numbers_print_as_the_librarys_texts(jokrav) -> None:
    """The repr of reals is the shortest text of std::to_chars, as the library's own texts."""
    rng = random.Random(20261222)
    values = [0.0, -0.0, 1.0, -117.2, 8.4e8, 2e5, 123456789.0, 1e8, 100.0, 0.001, 1e-5, 5e-324, 1.7976931348623157e308,
              1e16, 1e21, 123456.0, 1234567.0, 0.1 + 0.2, 2.0 ** 60, math.pi]
    values += [struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0] for _ in range(2000)]
    values += [rng.uniform(-1e7, 1e7) for _ in range(2000)] + [float(rng.randint(1, 10 ** 9)) for _ in range(500)]
    for value in values:
        if math.isfinite(value):
            # the library's text of a flux-text number is std::to_chars without its "+" signs
            assert jokrav.records.number_text(value).replace("+", "") == str(jokrav.ROOT.JOKRAV.getSpecNumber(value))
    assert [jokrav.records.number_text(v) for v in (math.nan, math.inf, -math.inf)] == ["nan", "inf", "-inf"]


def test_generic_header_is_a_mapping_of_its_texts(jokrav, header) -> None:
    generic = jokrav.ROOT.Head()
    jokrav.ROOT.JOKRAV.copy(header, generic)
    assert isinstance(generic, Mapping) and isinstance(generic, jokrav.Head)
    tags = {str(entry.first): str(entry.second) for entry in iter_map(generic)}
    assert dict(generic) == generic.tags() == generic.to_dict() == tags
    assert list(generic) == list(tags) and len(generic) == len(tags) == 11
    # a list's elements under counted tags, the texts as the generic form writes them
    assert [generic["simul"], generic["simul_1"]] == [" bRelGan 4.2 2026-11-30 08:15:00",
                                                      " photon-tracker 1.7 2026-12-01 14:02:11"]
    assert "simul_1" in generic and "simul_2" not in generic and generic.get("simul_2") is None
    assert repr(generic) == "<Head 11 tags>"
    out = jokrav.ROOT.std.ostringstream()
    jokrav.ROOT.JOKRAV.printGeneric(out, generic)
    assert str(generic) == str(out.str())
    json.dumps(generic.to_dict())


def iter_map(generic):
    """The entries of the C++ map, without the package's iteration."""
    position, end = generic.begin(), generic.end()
    while position != end:
        yield position.__deref__()
        position.__preinc__()


def test_the_header_of_an_event_file_gives_the_values_of_its_text(jokrav, event_files) -> None:
    typed = jokrav.read_header(event_files["brelgan"])
    assert repr(typed["genvol"]) == "genvol(zmin=-117.2, zmax=539.5, r=705.7, volume=8.4e+08, numberOfEvents=2e+05)"
    text = jokrav.read_header(SOURCE_DIR / "examples" / "headers" / "brelgan.txt")
    assert typed.to_dict() == dict(text.to_dict(), end_event={})   # a written header records its end
