"""ROOT files that hold a run header carry the descriptions of every class the header uses,
so that ROOT without this library, following them, reads their keys, classes and tag maps (with
no more than its warnings that it has no dictionary for them); and a file written by an earlier
version of the library still reads."""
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
    # the dump shows the identifier's 16 bytes as they are
    result = subprocess.run([sys.executable, READER, path, out], capture_output=True, text=True, errors="replace",
                            timeout=300)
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


def with_new_uuid(jokrav, header):
    copy = jokrav.JHead(header)
    copy.UUID = jokrav.ROOT.JLANG.JUUID.rndm()
    return copy


def tool(jokrav, *args: object) -> None:
    result = subprocess.run([jokrav.tool_path(), *map(str, args)], capture_output=True, text=True, timeout=300)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr


def convert(*options: str) -> Callable:
    def write(jokrav, header, path: Path) -> str:
        source = path.with_name("source.root")
        write_object(jokrav, header, source)
        tool(jokrav, "convert", *options, source, path)
        return str(jokrav.ROOT.JOKRAV.EVENT_FILE_HEADER_KEY)
    return write


def merge(inputs: Callable) -> Callable:
    def write(jokrav, header, path: Path) -> str:
        files = []
        for name in ("a.root", "b.root"):
            files.append(path.with_name(name))
            inputs(jokrav, with_new_uuid(jokrav, header), files[-1])
        tool(jokrav, "merge", "-o", path, *files)
        return str(jokrav.ROOT.JOKRAV.EVENT_FILE_HEADER_KEY)
    return write


@pytest.mark.parametrize("write, typed", [
    (write_object, True),            # a caller's own TFile::WriteObject
    (event_file(True), True),        # the event-file API, typed header
    (event_file(False), False),      # the event-file API, generic header
    (convert("--typed"), True),      # jokrav convert into a ROOT file, typed header
    (convert(), False),              # jokrav convert into a ROOT file, generic header (the default)
    (merge(write_object), True),     # jokrav merge of two header files
    (merge(event_file(True)), False),  # jokrav merge of two event files: a generic header beside the events
], ids=["WriteObject", "event file typed", "event file generic", "convert typed", "convert", "merge headers",
        "merge events"])
def test_root_alone_reads_the_header_of_a_file(jokrav, tmp_path: Path, write, typed) -> None:
    path = tmp_path / "file.root"
    key = write(jokrav, fixture_header(jokrav), path)
    found, dump = read_without_library(path, tmp_path)
    # what the library reads from the same key
    stored = jokrav.ROOT.TFile(str(path)).Get(key)

    read = found["headers"][key]
    assert read["dictionary"] is False
    assert read["tags"] == tags_of(stored)
    if typed:
        assert read["class"] == "JOKRAV::JHead"
        assert used_classes(jokrav, "JOKRAV::JHead") - set(found["classes"]) == set()
        assert stored.detector.size() == 0 and stored.is_valid("detector") and stored.simul.size() == 2
        # typed values behind the lists of classes that only add a base and the empty list
        assert int(dumped(dump, "start_run.run_id")) == stored.start_run.run_id
        assert float(dumped(dump, "genvol.numberOfEvents")) == pytest.approx(stored.genvol.numberOfEvents,
                                                                              rel=1e-5)   # dump: 6 digits
        assert float(dumped(dump, "time_interval.t2")) == pytest.approx(stored.time_interval.t2, rel=1e-5)
        assert float(dumped(dump, "DAQ.livetime_s")) == stored.DAQ.livetime_s
    else:
        assert read["class"] == "Head"
        assert type(stored).__name__ == "Head"


def test_written_header_reads_back_in_full(jokrav, tmp_path: Path) -> None:
    header = fixture_header(jokrav)
    path = tmp_path / "file.root"
    write_object(jokrav, header, path)
    found, _ = read_without_library(path, tmp_path)
    assert found["headers"]["header"]["tags"] == tags_of(header)
    assert text_of(jokrav, jokrav.ROOT.TFile(str(path)).Get("header")) == text_of(jokrav, header)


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
