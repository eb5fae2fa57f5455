"""The header text beside the header (key HeadText): read without this library, by a plain ROOT
macro, by PyROOT and by uproot (the snippets of docs/files.md as written), in a fresh folder without
rootmaps and an environment without the library's paths; and read by the library from a file that
holds the text only."""
from __future__ import annotations

import importlib.util
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import SOURCE_DIR

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from readme_snippets import snippet  # noqa: E402

HEADERS = SOURCE_DIR / "examples" / "headers"
ROOT_PROGRAM = Path(importlib.util.find_spec("ROOT").origin).parent / "bin" / "root"
# ROOT's own note that its wheel is new; ROOT's warnings reach Python as RuntimeWarning and stay shown
QUIET = ["-W", "ignore::UserWarning"]
# appended to the PyROOT snippet: the process never loaded this library
NO_LIBRARY = '\nif "JOKrav" in str(ROOT.gSystem.GetLibraries()):\n    raise SystemExit("the library was loaded")\n'


def clean_environment(jokrav) -> dict[str, str]:
    """This environment without LD_LIBRARY_PATH, PYTHONPATH and whatever names the library's folders."""
    folders = (str(jokrav.library_dir()), str(jokrav.tool_path().parent.parent))
    return {name: value for name, value in os.environ.items()
            if name not in ("LD_LIBRARY_PATH", "PYTHONPATH", "ROOT_INCLUDE_PATH", "CPLUS_INCLUDE_PATH")
            and not any(folder in value for folder in folders)}


def run(command: list, cwd: Path, env: dict[str, str]) -> subprocess.CompletedProcess:
    return subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, timeout=300)


def tool(jokrav, *args: object, cwd: Path) -> str:
    result = subprocess.run([jokrav.tool_path(), *map(str, args)], cwd=cwd, capture_output=True, text=True,
                            timeout=300)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    return result.stdout


def convert(*options: str):
    def write(jokrav, folder: Path) -> None:
        tool(jokrav, "convert", *options, HEADERS / "vosbir.txt", "events.root", cwd=folder)
    return write


def merge_events(jokrav, folder: Path) -> None:
    made = subprocess.run([jokrav.tool_path().parent / "make_example_events", "--plain", "--runs", "2", "runs",
                           HEADERS / "drumos.txt"], cwd=folder, capture_output=True, text=True, timeout=300)
    assert made.returncode == 0, made.stderr
    tool(jokrav, "merge", "-o", "events.root", "runs/drumos_1.root", "runs/drumos_2.root", cwd=folder)


def cpp(folder: Path, env: dict[str, str]) -> subprocess.CompletedProcess:
    (folder / "header_text.C").write_text(snippet("header-text-cpp"))
    result = run([ROOT_PROGRAM, "-l", "-b", "-q", 'header_text.C("events.root")'], folder, env)
    result.stdout = "".join(line for line in result.stdout.splitlines(True) if not line.startswith("Processing "))
    return result


def pyroot(folder: Path, env: dict[str, str]) -> subprocess.CompletedProcess:
    return run([sys.executable, *QUIET, "-c", snippet("header-text-pyroot") + NO_LIBRARY], folder, env)


def uproot(folder: Path, env: dict[str, str]) -> subprocess.CompletedProcess:
    return run([sys.executable, *QUIET, "-c", snippet("header-text-uproot")], folder, env)


@pytest.mark.parametrize("write", [convert(), convert("--typed"), merge_events],
                         ids=["convert", "convert typed", "merge events"])
@pytest.mark.parametrize("read", [cpp, pyroot, uproot], ids=["ROOT macro", "PyROOT", "uproot"])
def test_readers_without_the_library_read_the_header_text(jokrav, tmp_path: Path, write, read) -> None:
    written = tmp_path / "written"
    written.mkdir()
    write(jokrav, written)
    printed = tool(jokrav, "print", "events.root", cwd=written)
    fresh = tmp_path / "fresh"  # nothing but the file: no rootmap, no library
    fresh.mkdir()
    shutil.copy(written / "events.root", fresh / "events.root")

    result = read(fresh, clean_environment(jokrav))
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    assert result.stdout == printed


def test_the_library_reads_a_file_with_only_the_header_text(jokrav, tmp_path: Path) -> None:
    # Written by ROOT alone, as another program would: the text of a header file, and no header object.
    text = (HEADERS / "pelvaro.txt").read_text()
    writer = f"""
import ROOT
with ROOT.TFile("text_only.root", "RECREATE") as file:
    text, texts = ROOT.TObjString({text!r}), ROOT.TList()
    texts.Add(text)
    file.WriteTObject(texts, "HeadText", "SingleKey")
"""
    result = run([sys.executable, *QUIET, "-c", writer], tmp_path, clean_environment(jokrav))
    assert (result.returncode, result.stderr) == (0, ""), result.stderr

    assert tool(jokrav, "print", "text_only.root", cwd=tmp_path) == tool(jokrav, "print", HEADERS / "pelvaro.txt",
                                                                          cwd=tmp_path)
    read = jokrav.read_header(tmp_path / "text_only.root")
    assert dict(read.tags()) == dict(jokrav.read_header(HEADERS / "pelvaro.txt").tags())


def test_an_event_file_without_its_header_object_reads_and_weighs_by_the_text(jokrav, event_files,
                                                                              tmp_path: Path) -> None:
    path = tmp_path / "drumos.root"
    shutil.copy(event_files["drumos"], path)
    printed, weighed = tool(jokrav, "print", path, cwd=tmp_path), tool(jokrav, "weight", path, cwd=tmp_path)
    with jokrav.ROOT.TFile(str(path), "UPDATE") as file:
        file.Delete("Head;*")

    reader = jokrav.ROOT.JOKRAV.JEventFileReader(str(path))
    assert (str(reader.getHeaderKey()), str(reader.getHeaderClass()), reader.getEntries()) == ("HeadText", "TList", 12)
    assert tool(jokrav, "print", path, cwd=tmp_path) == printed
    assert tool(jokrav, "weight", path, cwd=tmp_path) == weighed
