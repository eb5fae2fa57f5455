"""Weights of events read by uproot, from their columns (jokrav.weigh_arrays): bit for bit those
of the weight column of the data frame (EventFile.weights), in every form the columns come in."""
from __future__ import annotations

import os
from pathlib import Path

import awkward
import numpy
import pytest
import uproot

from conftest import generate, header_from_text

SOURCE_DIR = Path(os.environ.get("JOKRAV_SOURCE_DIR") or Path(__file__).resolve().parents[2])
VERSION_1 = SOURCE_DIR / "tests" / "fixtures" / "Evt_v1_vosbir.root"

PRODUCTION = ("start_run: 1\nsimul: VOSBIR 2.3 2026-10-02 11:40:00\ncut_nu: 10 1e+06 -1 1\nspectrum: 2\n"
              "genvol: -150 450 600 4.712e+08 1\ncoord_origin: 0 0 0\ntgen: 3600\nprimary: 14\nend_event:\n")


def read(jokrav, path: Path, library: str) -> dict:
    """The columns that the weighting takes, as uproot reads them: w, w_info and the particles with
    the primary (the particles' keys are uproot's names of the branches)."""
    reader = jokrav.ROOT.JOKRAV.JEventFileReader(str(path))
    tree, branch = str(reader.getTreeName()), str(reader.getBranchName())
    with uproot.open(path) as file:
        events = file[tree]
        names = [f"{branch}/particles/particles.{n}" for n in ("type", "E", "dir.z")] + [f"{branch}/primary"]
        names = [name for name in names if name in events.keys()]
        columns = events.arrays([f"{branch}/w", f"{branch}/w_info"], library=library)
        particles = events.arrays(names, library=library) if names else None
    return {"w": columns[f"{branch}/w"], "w_info": columns[f"{branch}/w_info"], "particles": particles}


def as_pairs(values) -> tuple[numpy.ndarray, numpy.ndarray]:
    """Lists per event as (offsets, contents)."""
    lists = [numpy.asarray(v) for v in values]
    return numpy.concatenate(([0], numpy.cumsum([len(v) for v in lists]))), numpy.concatenate(lists)


def forms(jokrav, path: Path) -> dict[str, dict]:
    """The columns of a file in the forms the weighting takes."""
    ak = read(jokrav, path, "ak")
    np = read(jokrav, path, "np")
    pairs = {"w": as_pairs(np["w"]), "w_info": as_pairs(np["w_info"]), "particles": None}
    if np["particles"] is not None:
        pairs["particles"] = {key.split(".", 1)[-1] if "particles." in key else "primary":
                              as_pairs(values) if values.dtype == object else values
                              for key, values in np["particles"].items()}
    return {"awkward": ak, "numpy": np, "pairs": pairs}


def same(expected, got) -> None:
    assert got.weights.dtype == numpy.float64
    assert got.weights.tobytes() == expected.weights.tobytes()
    assert list(got.reasons) == list(expected.reasons)


def fluxes(jokrav):
    return {"none": None, "model": jokrav.flux.powerlaw(1e-4, 2.2) + jokrav.flux.formula("2e-5*pow(E,-2)*(1+cosT)"),
            "spec": "powerlaw:1e-4,2@14", "function": lambda e, c, t: 1e-4 * e ** -2.3 * (1 + c * c)}


@pytest.mark.parametrize("flux", ["none", "model", "spec", "function"])
@pytest.mark.parametrize("name", ["brelgan", "vosbir", "pelvaro", "drumos", "tolvan", "daq", "miscellaneous"])
def test_weights_of_the_example_files_are_those_of_the_frame(jokrav, event_files, name: str, flux: str) -> None:
    path = event_files[name]
    model = fluxes(jokrav)[flux]
    expected = jokrav.EventFile(path).weights(flux=model)
    header = jokrav.read_header(path)
    for form, columns in forms(jokrav, path).items():
        same(expected, jokrav.weigh_arrays(header, columns["w"], columns["w_info"], flux=model,
                                           particles=columns["particles"]))


def test_weights_of_a_production_with_a_flux(jokrav, tmp_path: Path) -> None:
    """Many primaries, events outside a table, and events without particles."""
    path = generate(tmp_path, "production", PRODUCTION, 3000)
    table = tmp_path / "short.txt"
    table.write_text("# E flux\n100 1e-8\n1e4 1e-12\n")
    header = jokrav.read_header(path)
    columns = read(jokrav, path, "ak")
    for model in (*fluxes(jokrav).values(), jokrav.flux.table(str(table))):
        expected = jokrav.EventFile(path).weights(flux=model)
        same(expected, jokrav.weigh_arrays(header, columns["w"], columns["w_info"], flux=model,
                                           particles=columns["particles"]))
        # a part of the events, whose offsets start elsewhere than 0
        part = {key: columns["particles"][key][1000:2000] for key in columns["particles"].fields}
        got = jokrav.weigh_arrays(header, columns["w"][1000:2000], flux=model, particles=part)
        assert got.weights.tobytes() == expected.weights[1000:2000].tobytes()
    assert "outside the flux" in " ".join(set(expected.reasons))

    # without their particles the events hold no primary, as those of class version 1
    for model in (jokrav.flux.powerlaw(1e-4, 2), lambda e, c, t: 1e-4 * e ** -2):
        expected = jokrav.EventFile(VERSION_1).weights(flux=model)
        got = jokrav.weigh_arrays(jokrav.read_header(VERSION_1), read(jokrav, VERSION_1, "ak")["w"], flux=model)
        same(expected, got)
        assert set(got.reasons) == {jokrav._REASONS[int(jokrav.ROOT.JOKRAV.JWeightStatus_t.no_primary)]}


def test_lists_as_lists_and_rows(jokrav) -> None:
    header = jokrav.read_header(SOURCE_DIR / "examples" / "headers" / "vosbir.txt")
    lists = [[1.0, 2.0, 3.0], [0.5, 4.0, 3.0], []]
    got = jokrav.weigh_arrays(header, lists)
    pairs = jokrav.weigh_arrays(header, (numpy.array([0, 3, 6, 6]), sum(lists, [])))
    assert got.weights.tobytes() == pairs.weights.tobytes()
    rows = jokrav.weigh_arrays(header, numpy.array(lists[:2]))
    assert rows.weights.tobytes() == got.weights[:2].tobytes()
    assert numpy.isnan(got.weights[2]) and got.reasons[2] != "" and list(got.reasons[:2]) == ["", ""]
    # no events
    empty = jokrav.weigh_arrays(header, (numpy.zeros(1, dtype=numpy.int64), numpy.empty(0)))
    assert empty.weights.shape == empty.reasons.shape == (0,)


@pytest.mark.parametrize("arguments, message", [
    (dict(w=(numpy.array([0, 2, 1]), numpy.ones(2))), "the offsets of the column w decrease at event 1"),
    (dict(w=(numpy.array([0, 2, 5]), numpy.ones(4))), "the offset 2 of the column w is 5, outside \\[0, 4\\]"),
    (dict(w=(numpy.array([-1, 2]), numpy.ones(4))), "the first offset of w is -1"),
    (dict(w=(numpy.array([0.0, 1.0]), numpy.ones(1))), "the offsets of w is no 1-D array of integers"),
    (dict(w=numpy.ones(3)), "w is a 1-D array of numbers, not lists per event"),
    (dict(w=[[1.0]], w_info=[[1.0], [2.0]]), "w_info has 2 events, w has 1"),
    (dict(w=[[1.0]], flux="MyFlux"), "flux 'MyFlux' is no flux text"),
    (dict(w=[[1.0]], flux=3), "not int"),
    (dict(w=[[1.0]], flux="powerlaw:-1,2"), "powerlaw"),
    (dict(w=[[1.0]], particles={"type": [[14]], "E": [[1.0]]}, primary=[0]), "particles has no column 'dir.z'"),
    (dict(w=[[1.0]], particles={"type": [[14]], "E": [[1.0]], "dir.z": [[0.5]]}), "the particles need primary"),
    (dict(w=[[1.0]], particles={"type": [[14]], "E": [[1.0, 2.0]], "dir.z": [[0.5]]}, primary=[0]),
     "the particles' column 'E' has other lists than 'type'"),
    (dict(w=[[1.0]], particles={"type": [[14.5]], "E": [[1.0]], "dir.z": [[0.5]]}, primary=[0]),
     "particles type holds values that are no particle codes"),
    (dict(w=[[1.0]], particles={"type": [[14]], "E": [[1.0]], "dir.z": [[0.5]]}, primary=[0, 0]),
     "primary has 2 events, w has 1"),
    (dict(w=[[1.0]], primary=[0]), "primary is a position among the particles, which are not given"),
])
def test_columns_that_do_not_fit_are_refused(jokrav, arguments: dict, message: str) -> None:
    header = jokrav.read_header(SOURCE_DIR / "examples" / "headers" / "vosbir.txt")
    with pytest.raises(ValueError, match=message):
        jokrav.weigh_arrays(header, **arguments)


def test_a_header_of_several_weighters_is_refused(jokrav) -> None:
    header = header_from_text(jokrav, "spectrum: -2\nsimul: bRelGan 1\nsimul: VOSBIR 2\nend_event:\n")
    with pytest.raises(ValueError, match="The header is accepted by several weighters"):
        jokrav.weigh_arrays(header, [[1.0]])


def test_awkward_arrays_of_other_layouts(jokrav) -> None:
    """Lists that are no list-offset array of numbers (here: a regular array, and an indexed one)."""
    header = jokrav.read_header(SOURCE_DIR / "examples" / "headers" / "drumos.txt")
    lists = [[1.0, 2.0, 3.0], [0.5, 4.0, 3.0]]
    expected = jokrav.weigh_arrays(header, lists).weights.tobytes()
    regular = awkward.to_regular(awkward.Array(lists), axis=1)
    assert jokrav.weigh_arrays(header, regular).weights.tobytes() == expected
    picked = awkward.Array(lists * 2)[[1, 0]][::-1][::-1]
    assert jokrav.weigh_arrays(header, picked).weights.tobytes() == expected[8:] + expected[:8]
