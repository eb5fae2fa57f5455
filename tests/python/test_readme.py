"""The Python snippets of README.md, run as written."""
from __future__ import annotations

import shutil
import subprocess
import sys
from pathlib import Path

from conftest import SOURCE_DIR, python

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from readme_snippets import snippet  # noqa: E402


def test_python_snippet(jokrav, event_files, tmp_path: Path) -> None:
    shutil.copytree(SOURCE_DIR / "examples", tmp_path / "examples")
    (tmp_path / "events").mkdir()
    shutil.copy(event_files["pelvaro"], tmp_path / "events" / "pelvaro.root")
    result = python(snippet("python"), cwd=tmp_path)
    assert result.stderr == ""

    printed = subprocess.run([jokrav.tool_path(), "print", "examples/header.txt"], cwd=tmp_path,
                             capture_output=True, text=True, timeout=120).stdout
    assert result.stdout.startswith(printed)
    assert result.stdout[len(printed):].splitlines() == [
        "<JHead run 1234, 13 records, UUID 5d2a8f3e-1c4b-4e6a-9f7d-2b8c0e1a3f45>",
        "13 ['start_run', 'UUID', 'XSecFile', 'detector']",
        "True False True False",
        "genvol(zmin=-117.2, zmax=539.5, r=705.7, volume=8.4e+08, numberOfEvents=123456789)",
        "['bRelGan', 'photon-tracker'] {'seed': '20261222'}",
        '{"E": {"lower": 100.0, "upper": 100000000.0}, "cosT": {"lower": -1.0, "upper": 1.0}}',
        f"bRelGan {jokrav.select_weighter(jokrav.read_header(SOURCE_DIR / 'examples' / 'header.txt')).getNormalisation()}",
        "2 No such file or directory",
        "12 float64 4 not weighted: ['no flux set and neither w3 nor w5 (the event has fewer than 3 weights)',"
        " 'w_info[19] missing (w_info has fewer than 20 entries)']",
    ]


def test_uproot_snippet(event_files, tmp_path: Path) -> None:
    (tmp_path / "events").mkdir()
    shutil.copy(event_files["vosbir"], tmp_path / "events" / "vosbir.root")
    result = python(snippet("python-uproot"), cwd=tmp_path)
    assert (result.stdout, result.stderr) == ("12 True True\n", "")
