"""Shared pieces of the tests of the Python package `jokrav` (importable from the build tree)."""
from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path
from typing import Sequence

import pytest

SOURCE_DIR = Path(os.environ.get("JOKRAV_SOURCE_DIR") or Path(__file__).resolve().parents[2])


def python(code: str, *, status: int = 0, args: Sequence[str] = (), flags: Sequence[str] = (),
           cwd: Path | None = None) -> subprocess.CompletedProcess:
    """Runs code in a fresh Python process (this one's sys.path); fails unless it exits with `status`."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    result = subprocess.run([sys.executable, *flags, "-c", code, *args], env=env, capture_output=True,
                            text=True, timeout=300, cwd=cwd)
    assert result.returncode == status, (result.returncode, result.stdout, result.stderr)
    return result


@pytest.fixture(scope="session")
def jokrav():
    import jokrav as module  # noqa: PLC0415
    return module


@pytest.fixture(scope="session")
def event_files(jokrav, tmp_path_factory: pytest.TempPathFactory) -> dict[str, Path]:
    """The shipped example event files, one per header text of examples/headers, by name."""
    folder = tmp_path_factory.mktemp("events")
    texts = sorted((SOURCE_DIR / "examples" / "headers").glob("*.txt"))
    maker = jokrav.tool_path().parent / "make_example_events"
    result = subprocess.run([maker, folder, *texts], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    return {text.stem: folder / (text.stem + ".root") for text in texts}


def header_from_text(jokrav, text: str):
    """A header read by the library's reader from a text (no file)."""
    header = jokrav.JHead()
    header.clear()
    stream = jokrav.ROOT.std.istringstream(text)
    header.read(stream)
    return header


def generate(folder: Path, name: str, text: str, events: int, seed: int = 7) -> Path:
    """A production of `events` events of the header text, made by the example generator."""
    import jokrav  # noqa: PLC0415

    folder.mkdir(parents=True, exist_ok=True)
    header = folder / f"{name}.txt"
    header.write_text(text)
    maker = jokrav.tool_path().parent / "make_example_events"
    result = subprocess.run([str(maker), "--events", str(events), "--seed", str(seed), str(folder), str(header)],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    return folder / f"{name}.root"
