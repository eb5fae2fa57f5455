"""Helpers of the installation tests: new virtual environments with the pinned ROOT wheel,
copies of the sources, builds, and programs run with their exit status and messages checked."""
from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Iterator, Mapping, Sequence

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from readme_snippets import block_after, snippet  # noqa: E402

SOURCE_DIR = Path(os.environ.get("JOKRAV_SOURCE_DIR") or Path(__file__).resolve().parents[2])
CMAKE = os.environ.get("JOKRAV_CMAKE") or "cmake"
JOBS = str(os.cpu_count() or 2)

# Variables that would let a program find libraries or headers another way than the one tested.
_HIDDEN = ("LD_LIBRARY_PATH", "ROOT_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "PYTHONPATH", "ROOTSYS",
           "VIRTUAL_ENV", "CMAKE_PREFIX_PATH", "PYTHONHOME")


def clean_environment(extra: Mapping[str, str] | None = None) -> dict[str, str]:
    """The test's environment without the variables that point at libraries, headers or packages."""
    env = {key: value for key, value in os.environ.items() if key not in _HIDDEN}
    env.update(extra or {})
    return env


def run(args: Sequence[object], *, cwd: Path | None = None, env: Mapping[str, str] | None = None,
        timeout: float = 900, status: int = 0) -> subprocess.CompletedProcess:
    """Runs a program; fails the test, showing its output, unless it exits with `status`."""
    command = [str(arg) for arg in args]
    result = subprocess.run(command, cwd=cwd, env=dict(env) if env is not None else clean_environment(),
                            capture_output=True, text=True, timeout=timeout)
    if result.returncode != status:
        pytest.fail(f"{' '.join(command)} exited with {result.returncode}, not {status}\n"
                    f"--- stdout\n{result.stdout[-6000:]}\n--- stderr\n{result.stderr[-6000:]}")
    return result


def root_requirement() -> str:
    """The pinned ROOT wheel, as the project's dependencies name it."""
    text = (SOURCE_DIR / "pyproject.toml").read_text()
    match = re.search(r'"(root==[^"]+)"', text)
    assert match, "pyproject.toml names no pinned root"
    return match.group(1)


def new_venv(folder: Path, *requirements: str) -> Path:
    """A new virtual environment (no system site packages) with `requirements` installed;
    returns its Python. pip's cache is kept, so the ROOT wheel is fetched once."""
    run([sys.executable, "-m", "venv", folder])
    python = folder / "bin" / "python"
    if requirements:
        run([python, "-m", "pip", "install", "--quiet", "--pre", *requirements], timeout=1200)
    return python


def site_packages(python: Path) -> Path:
    out = run([python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"]).stdout
    return Path(out.strip())


def copy_sources(destination: Path) -> Path:
    """A copy of the project's sources without build trees and caches."""
    def ignore(folder: str, names: list[str]) -> set[str]:
        top = Path(folder).resolve() == SOURCE_DIR.resolve()
        return {name for name in names
                if name in ("__pycache__", ".pytest_cache", ".git")
                or (top and name.startswith("build"))}
    shutil.copytree(SOURCE_DIR, destination, ignore=ignore, symlinks=True)
    return destination


def configure_and_build(source: Path, build: Path, python: Path, *options: str,
                        target: str | None = None) -> None:
    """Configures with the given Python (which finds the ROOT wheel) and builds."""
    run([CMAKE, "-S", source, "-B", build, f"-DPython3_EXECUTABLE={python}",
         "-DCMAKE_BUILD_TYPE=Release", *options])
    run([CMAKE, "--build", build, "-j", JOBS, *(["--target", target] if target else [])], timeout=1800)


def runpath(binary: Path) -> list[str]:
    """The run path entries of an ELF file."""
    out = run(["readelf", "-d", binary]).stdout
    match = re.search(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[([^\]]*)\]", out)
    return match.group(1).split(":") if match else []


def run_snippet(name: str, cwd: Path, *, home: Path, python: Path) -> subprocess.CompletedProcess:
    """Runs the shell snippet `name` of the README or of docs/ as written, with bash in `cwd`, HOME
    set to `home` and the folder of `python` (a virtual environment's) first on the PATH."""
    env = clean_environment({"HOME": str(home), "PATH": f"{python.parent}{os.pathsep}{os.environ['PATH']}"})
    return run(["bash", "-euo", "pipefail", "-c", snippet(name)], cwd=cwd, env=env, timeout=1800)


def consumer_output() -> re.Pattern:
    """The output docs/cpp.md shows for the consumer program, its line number left open."""
    shown = re.escape(block_after("consumer-build"))
    return re.compile(re.sub(r"hh:\d+", r"hh:\\d+", shown))


def consumer_project(folder: Path) -> Path:
    """The small project of docs/cpp.md that uses find_package(JOKrav)."""
    project = folder / "consumer"
    project.mkdir()
    (project / "CMakeLists.txt").write_text(snippet("consumer-cmake"))
    (project / "myprogram.cc").write_text(snippet("consumer-source"))
    return project


def build_consumer(folder: Path, *options: str) -> None:
    """Configures, builds and runs the consumer project of docs/cpp.md with the given options; it
    prints one thrown message, whose location is relative to the include folder."""
    project = consumer_project(folder)
    build = folder / "consumer-build"
    run([CMAKE, "-S", project, "-B", build, *options])
    run([CMAKE, "--build", build])
    result = run([build / "myprogram"])
    assert consumer_output().fullmatch(result.stdout), result.stdout
    assert result.stderr == ""


@pytest.fixture(scope="module")
def root_venv(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Path]:
    """The Python of a new virtual environment that holds the pinned ROOT wheel and nothing else
    (removed after the tests of the module: it takes about 700 MB)."""
    folder = tmp_path_factory.mktemp("venv") / "root"
    yield new_venv(folder, root_requirement())
    shutil.rmtree(folder, ignore_errors=True)
