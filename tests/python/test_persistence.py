"""ROOT files that hold a run header carry the descriptions of every class the header uses,
so that ROOT without this library reads their keys, classes and tag maps without an error;
and a file written by an earlier version of the library still reads."""
from __future__ import annotations

import json
import re
import subprocess
import sys
from pathlib import Path
from typing import Callable

import pytest

from conftest import SOURCE_DIR, header_from_text

FIXTURES = SOURCE_DIR / "tests" / "fixtures"
READER = Path(__file__).with_name("read_without_library.py")


def fixture_header(jokrav):
    """The header of the fixture: its text, and every other record made valid (`detector` is an empty list)."""
    header = header_from_text(jokrav, (FIXTURES / "JHead_v5.txt").read_text())
    header.push()
    assert header.detector.size() == 0 and header.physics.size() == 1
    return header


def text_of(jokrav, header) -> str:
    out = jokrav.ROOT.std.ostringstream()
    out.precision(17)
    header.write(out)
    return str(out.str())


def tags_of(header) -> dict[str, str]:
    if hasattr(header, "tags"):
        return header.tags()
    return {str(tag): str(text) for tag, text in header}


def used_classes(jokrav, name: str, found: set[str] | None = None) -> set[str]:
    """The classes, bases and list elements that a stored object of class `name` is made of,
    from ROOT's description of the loaded classes."""
    ROOT = jokrav.ROOT
    found = set() if found is None else found
    described = ROOT.TClass.GetClass(name)
    # std::string is a basic type of ROOT's files; names beginning with "__" are the standard library's own
    if not described or name in found or name in ("string", "std::string") or name.startswith("__"):
        return found
    proxy = described.GetCollectionProxy()
    if proxy:
        if proxy.GetValueClass():
            used_classes(jokrav, str(proxy.GetValueClass().GetName()), found)
        return found
    found.add(str(described.GetName()))
    for base in described.GetListOfBases():
        used_classes(jokrav, str(base.GetName()), found)
    for member in described.GetListOfDataMembers():
        if not member.Property() & ROOT.kIsStatic and not member.IsBasic():
            used_classes(jokrav, str(member.GetTypeName()), found)
    return found


def read_without_library(path: Path, tmp_path: Path) -> tuple[dict, str]:
    """What ROOT alone finds in the file (see read_without_library.py), and its dump of typed headers."""
    out = tmp_path / (path.name + ".json")
    result = subprocess.run([sys.executable, READER, path, out], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    # ROOT warns that it has no dictionary for the classes it reads from their descriptions; nothing else
    others = [line for line in result.stderr.splitlines()
              if not re.fullmatch(r"TClass::Init:0: RuntimeWarning: no dictionary for class \S+ is available", line)]
    assert others == []
    found = json.loads(out.read_text())
    assert "JOKrav" not in found["libraries"]
    return found, result.stdout


def dumped(dump: str, field: str) -> str:
    return re.search(rf"^{re.escape(field)}\s+(\S+)", dump, re.M).group(1)


def write_object(jokrav, header, path: Path) -> str:
    out = jokrav.ROOT.TFile(str(path), "CREATE")
    out.WriteObject(header, "header")
    out.Close()
    return "header"


def event_file(typed: bool) -> Callable:
    def write(jokrav, header, path: Path) -> str:
        writer = jokrav.ROOT.JOKRAV.JEventFileWriter(str(path))
        writer.setHeader(header, typed)
        event = jokrav.ROOT.Evt()
        for weight in (1.0, 2.0):
            event.w.clear()
            event.w.push_back(weight)
            writer.put(event)
        writer.close()
        return str(jokrav.ROOT.JOKRAV.EVENT_FILE_HEADER_KEY)
    return write


@pytest.mark.parametrize("write, typed", [
    (write_object, True),            # a caller's own TFile::WriteObject
    (event_file(True), True),        # the event-file API, typed header
    (event_file(False), False),      # the event-file API, generic header
], ids=["WriteObject", "event file typed", "event file generic"])
def test_root_alone_reads_the_header_of_a_file(jokrav, tmp_path: Path, write, typed) -> None:
    header = fixture_header(jokrav)
    path = tmp_path / "file.root"
    key = write(jokrav, header, path)
    found, dump = read_without_library(path, tmp_path)

    stored = found["headers"][key]
    assert stored["dictionary"] is False
    if typed:
        assert stored["class"] == "JOKRAV::JHead"
        assert used_classes(jokrav, "JOKRAV::JHead") - set(found["classes"]) == set()
        assert stored["tags"] == tags_of(header)
        # typed values behind the two lists of classes that only add a base and the empty list
        assert dumped(dump, "start_run.run_id") == "4711"
        assert float(dumped(dump, "genvol.numberOfEvents")) == pytest.approx(123456789, rel=1e-5)   # dump: 6 digits
        assert dumped(dump, "time_interval.t2") == "1.7e+09"
        assert dumped(dump, "DAQ.livetime_s") == "7200"
    else:
        generic = jokrav.ROOT.Head()
        jokrav.ROOT.JOKRAV.copy(header, generic)
        assert stored["class"] == "Head"
        assert stored["tags"] == tags_of(generic)


def test_file_written_by_class_version_5_reads_back(jokrav, tmp_path: Path) -> None:
    stored = jokrav.ROOT.TFile(str(FIXTURES / "JHead_v5.root")).Get("header")
    expected = fixture_header(jokrav)
    assert type(stored).__name__ == "JHead"
    assert tags_of(stored) == tags_of(expected)
    assert text_of(jokrav, stored) == text_of(jokrav, expected)
    assert [str(record.program) for record in stored.simul] == ["bRelGan", "photon-tracker"]
    assert stored.detector.size() == 0 and stored.is_valid("detector")
    assert str(stored.UUID.toString()) == "0d9e2a2c-59b5-4c0e-9a8a-1f3f1c1e7a11"
    found, dump = read_without_library(FIXTURES / "JHead_v5.root", tmp_path)
    assert found["headers"]["header"]["tags"] == tags_of(expected)
