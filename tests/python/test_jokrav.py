"""The Python package: import, version, the header's Python protocol, weighter selection."""
from __future__ import annotations

import ctypes
import errno
import math
import os
import pickle
import re
import subprocess
from pathlib import Path

import pytest

from conftest import SOURCE_DIR, header_from_text, python

EXAMPLES = sorted((SOURCE_DIR / "examples" / "headers").glob("*.txt")) + [SOURCE_DIR / "examples" / "header.txt"]

TEXT = """\
genvol: 0 500 300 1.4e+08 1000
start_run: 4711
myowntag: some words
DAQ: 3600
end_event:
"""


def test_import_prints_nothing_and_leaves_the_warning_filters_alone() -> None:
    code = ("import warnings\n"
            "before = list(warnings.filters)\n"
            "import jokrav\n"
            "assert warnings.filters == before, 'warning filters changed'\n"
            "assert jokrav.JHead().size() == 1\n")
    # -W error: any other warning of the import (or of ROOT's) would fail the import
    result = python(code, flags=["-W", "error"])
    assert (result.stdout, result.stderr) == ("", "")


def test_version_is_the_project_version(jokrav) -> None:
    cmake = (SOURCE_DIR / "CMakeLists.txt").read_text()
    assert jokrav.__version__ == re.search(r"project\(JOKrav VERSION ([0-9.]+)", cmake).group(1)


@pytest.mark.parametrize("name, contained, valid, unknown", [
    ("genvol", True, True, False),
    ("start_run", True, True, False),
    ("myowntag", False, KeyError, True),       # a tag the header does not know: in unknown_tags()
    ("cut_nu", False, False, False),           # a record that is not valid
    ("nosuchthing", False, KeyError, False),   # neither
])
def test_membership_validity_and_items(jokrav, name, contained, valid, unknown) -> None:
    header = header_from_text(jokrav, TEXT)
    assert (name in header) is contained
    if valid is KeyError:
        with pytest.raises(KeyError):
            header.is_valid(name)
    else:
        assert header.is_valid(name) is valid
    if contained:
        assert type(header[name]).__name__ == name
    else:
        with pytest.raises(KeyError):
            header[name]
    assert (name in header.unknown_tags()) is unknown
    if unknown:
        assert header.unknown_tags()[name] == "some words"


def test_items_are_the_records_themselves(jokrav) -> None:
    header = header_from_text(jokrav, TEXT)
    assert header["genvol"].numberOfEvents == 1000.0
    header["genvol"].numberOfEvents = 5.0
    assert header.genvol.numberOfEvents == 5.0
    assert 42 not in header
    assert header.tags() == {"DAQ": "3600", "genvol": "0 500 300 1.4e+08 1000", "myowntag": "some words",
                             "start_run": "4711"}


def test_iteration_gives_valid_records_in_member_order(jokrav) -> None:
    header = header_from_text(jokrav, TEXT)
    assert list(header) == ["start_run", "genvol", "DAQ"]   # reading does not record end_event
    header.push()
    names = list(header)
    assert len(names) == 31 and names[0] == "start_run" and names[-1] == "end_event"


def test_is_valid_of_a_record_object_is_the_librarys_value_based_test(jokrav) -> None:
    header = header_from_text(jokrav, TEXT)
    assert header.is_valid(header.genvol) is True
    assert header.is_valid(jokrav.ROOT.JOKRAV.genvol()) is False


@pytest.mark.parametrize("text, expected", [
    ("start_run: 4711\nUUID: 0d9e2a2c-59b5-4c0e-9a8a-1f3f1c1e7a11\ngenvol: 0 1 2 3 4\nend_event:\n",
     "<JHead run 4711, 3 records, UUID 0d9e2a2c-59b5-4c0e-9a8a-1f3f1c1e7a11>"),
    ("genvol: 0 1 2 3 4\nsimul: bRelGan 1\nend_event:\n", "<JHead 2 records>"),
    ("start_run: 1\n", "<JHead run 1, 1 record>"),
])
def test_repr_is_one_line_of_what_the_header_holds(jokrav, text, expected) -> None:
    assert repr(header_from_text(jokrav, text)) == expected


def test_select_weighter(jokrav) -> None:
    weighter = jokrav.select_weighter(header_from_text(jokrav, "DAQ: 3600\nend_event:\n"))
    assert str(weighter.getName()) == "DAQ"
    assert weighter.getNormalisation() == pytest.approx(1 / 3600)
    two = "spectrum: -2\nsimul: bRelGan 1\nsimul: VOSBIR 2\nend_event:\n"
    with pytest.raises(ValueError, match=r'JEvtWeighter::select\(\): The header is accepted by several weighters:'
                                         r' "bRelGan", "VOSBIR"'):
        jokrav.select_weighter(header_from_text(jokrav, two))


def test_module_runs_the_tool(jokrav) -> None:
    result = python("import sys, runpy; sys.argv = ['jokrav', '--version']; runpy.run_module('jokrav', run_name='__main__')")
    assert re.fullmatch(rf"jokrav {re.escape(jokrav.__version__)} \(ROOT 6\.\d+\.\d+\)\n", result.stdout)
    result = python("import sys, runpy; sys.argv = ['jokrav', 'print', 'no_such_file.txt'];"
                    " runpy.run_module('jokrav', run_name='__main__')", status=2)
    assert "no_such_file.txt" in result.stderr


def test_cmake_dir_of_a_build_tree_is_refused() -> None:
    result = python("import sys, runpy; sys.argv = ['jokrav', '--cmake-dir']; runpy.run_module('jokrav', run_name='__main__')",
                    status=2)
    assert result.stdout == ""
    assert "a build tree has no CMake package configuration" in result.stderr


def jokrav_print(jokrav, path: Path) -> str:
    result = subprocess.run([jokrav.tool_path(), "print", path], capture_output=True, text=True, timeout=120)
    assert (result.returncode, result.stderr) == (0, "")
    return result.stdout


@pytest.mark.parametrize("text", EXAMPLES, ids=lambda path: path.name)
def test_str_is_what_jokrav_print_shows(jokrav, text: Path) -> None:
    assert str(jokrav.read_header(text)) == jokrav_print(jokrav, text)


def test_str_of_files_of_other_kinds(jokrav, event_files, tmp_path: Path) -> None:
    stored = tmp_path / "header.root"
    out = jokrav.ROOT.TFile(str(stored), "CREATE")
    out.WriteObject(jokrav.read_header(EXAMPLES[0]), "header")
    out.Close()
    for path in (stored, event_files["pelvaro"]):
        assert str(jokrav.read_header(path)) == jokrav_print(jokrav, path)


def test_str_notes_records_that_do_not_read_back(jokrav) -> None:
    header = jokrav.read_header(SOURCE_DIR / "examples" / "header.txt")
    header.physics[0].buffer = "an ( unclosed bracket"
    text = str(header)
    printed, notes = text.split("end_event:\n")
    assert notes == ("# does not read back: physics: element 1 opens a bracket that it does not close:"
                     " 'an ( unclosed bracket'\n")


def test_read_header_of_every_kind(jokrav, event_files) -> None:
    header = jokrav.read_header(SOURCE_DIR / "examples" / "header.txt")
    assert repr(header) == "<JHead run 1234, 13 records, UUID 5d2a8f3e-1c4b-4e6a-9f7d-2b8c0e1a3f45>"
    assert header["genvol"].numberOfEvents == 123456789.0
    events = jokrav.read_header(event_files["drumos"])
    assert [str(record.program) for record in events.simul] == ["DRUMOS"]


@pytest.mark.parametrize("content, line, reason", [
    ("", 0, "empty file"),
    ("start_run: 1\nthis is no equation\nend_event:\n", 2, "not an equation: 'this is no equation'"),
    ("start_run: 1\ngenvol: 0 1 2 3 4\n", 2, "end of text without end_event"),
    (b"\x00\x01\x02binary", 0, "a binary file, neither a header text nor a ROOT file"),
])
def test_read_header_raises_header_error(jokrav, tmp_path: Path, content, line, reason) -> None:
    path = tmp_path / "input.txt"
    if isinstance(content, bytes):
        path.write_bytes(content)
    elif content is not None:
        path.write_text(content)
    with pytest.raises(jokrav.HeaderError) as caught:
        jokrav.read_header(path)
    error = caught.value
    assert isinstance(error, ValueError)
    assert (error.path, error.line, error.reason) == (str(path), line, reason)
    assert str(error) == (f"{path}:{line}: {reason}" if line else f"{path}: {reason}")


# a file of the kernel that even the superuser may only write (mode 0200)
WRITE_ONLY = Path("/proc/sys/vm/compact_memory")


@pytest.mark.parametrize("kind, error, number", [
    ("missing", FileNotFoundError, errno.ENOENT),
    ("directory", IsADirectoryError, errno.EISDIR),
    ("unreadable", PermissionError, errno.EACCES),
])
def test_a_file_that_cannot_be_opened_raises_the_systems_error(jokrav, tmp_path: Path, kind, error, number) -> None:
    path = {"missing": tmp_path / "missing.txt", "directory": tmp_path, "unreadable": tmp_path / "unreadable.txt"}[kind]
    if kind == "unreadable":
        path.write_text("start_run: 1\nend_event:\n")
        path.chmod(0o200)
        if os.access(path, os.R_OK):   # the superuser reads every file but those of the kernel's own
            if not WRITE_ONLY.exists() or os.access(WRITE_ONLY, os.R_OK):
                pytest.skip("no file that this user cannot read")
            path = WRITE_ONLY
    for read in (jokrav.read_header, jokrav.EventFile):
        with pytest.raises(error) as caught:
            read(path)
        assert (caught.value.errno, caught.value.filename) == (number, str(path))
        assert not isinstance(caught.value, jokrav.HeaderError)


@pytest.mark.parametrize("make", [
    lambda jokrav: jokrav.HeaderError("events/a.txt", 12, "not an equation: 'x'"),
    lambda jokrav: jokrav.HeaderError("events/b.root", 0, "no run header"),
    lambda jokrav: jokrav.dataframe.WeightError("events/c.root: no run header"),
], ids=["HeaderError of a line", "HeaderError of a file", "WeightError"])
def test_errors_pickle(jokrav, make) -> None:
    import jokrav.dataframe  # noqa: F401

    error = make(jokrav)
    copy = pickle.loads(pickle.dumps(error))
    assert type(copy) is type(error) and str(copy) == str(error) and copy.args == error.args
    assert vars(copy) == vars(error)


@pytest.mark.parametrize("name", ["brelgan", "vosbir", "pelvaro", "drumos", "tolvan", "daq", "miscellaneous"])
def test_event_file_weights_equal_the_weighters_event_by_event(jokrav, event_files, name: str) -> None:
    import numpy

    from jokrav.dataframe import weight_frame

    weights, reasons = jokrav.EventFile(event_files[name]).weights()
    assert weights.dtype == numpy.float64 and len(weights) == len(reasons) > 0

    # the weighter of the file, event by event
    reader = jokrav.ROOT.JOKRAV.JEventFileReader(str(event_files[name]))
    weighter = jokrav.select_weighter(reader.getHeader())
    weight = ctypes.c_double()
    for entry in range(reader.getEntries()):
        status = weighter.getWeight(reader.getEvent(entry), weight)
        if int(status) == 0:
            assert weights[entry] == weight.value and reasons[entry] == ""
        else:
            assert math.isnan(weights[entry])
            assert reasons[entry] == str(jokrav.ROOT.JOKRAV.getReason(status))

    # the data frame's weights in entry order, taken another way
    (expected, _status), = weight_frame([str(event_files[name])]).weights()
    numpy.testing.assert_array_equal(weights, expected)
