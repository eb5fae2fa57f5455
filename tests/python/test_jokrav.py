"""The Python package: import, version, the header's Python protocol, weighter selection."""
from __future__ import annotations

import re

import pytest

from conftest import SOURCE_DIR, header_from_text, python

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


@pytest.mark.parametrize("name, contained, valid, item", [
    ("genvol", True, True, "record"),
    ("start_run", True, True, "record"),
    ("myowntag", True, KeyError, "some words"),     # a tag the header does not know
    ("cut_nu", False, False, KeyError),             # a record that is not valid
    ("nosuchthing", False, KeyError, KeyError),     # neither
])
def test_membership_validity_and_items(jokrav, name, contained, valid, item) -> None:
    header = header_from_text(jokrav, TEXT)
    assert (name in header) is contained
    if valid is KeyError:
        with pytest.raises(KeyError):
            header.is_valid(name)
    else:
        assert header.is_valid(name) is valid
    if item is KeyError:
        with pytest.raises(KeyError):
            header[name]
    elif item == "record":
        assert type(header[name]).__name__ == name
    else:
        assert header[name] == item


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


def test_cmake_dir_of_a_build_tree_is_refused() -> None:
    result = python("import sys, runpy; sys.argv = ['jokrav', '--cmake-dir']; runpy.run_module('jokrav', run_name='__main__')",
                    status=2)
    assert result.stdout == ""
    assert "a build tree has no CMake package configuration" in result.stderr
