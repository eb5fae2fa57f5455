"""`pip install` of the project in a new virtual environment: the library, its dictionaries,
headers, CMake configuration, the tool and the Python package, with one version."""
from __future__ import annotations

import re
import shutil
import sys
from pathlib import Path
from typing import Iterator

import pytest

from conftest import SOURCE_DIR, build_consumer, copy_sources, run, run_snippet, runpath, site_packages


@pytest.fixture(scope="module")
def installed(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Path]:
    """The Python of a new virtual environment into which the README's commands pip-installed a
    copy of the sources (the copy, but for the environment in it, is deleted afterwards; the
    environment after the tests of the module)."""
    work = tmp_path_factory.mktemp("pip")
    sources = copy_sources(work / "sources")
    result = run_snippet("pip-install", sources, home=work, python=Path(sys.executable))
    lines = result.stdout.splitlines()[-2:]   # after what pip says
    assert re.fullmatch(rf"jokrav {re.escape(project_version())} \(ROOT 6\.\d+\.\d+\)", lines[0]), lines
    assert Path(lines[1]).name == "JOKrav" and Path(lines[1]).is_dir(), lines
    for path in sources.iterdir():
        if path.name != "venv":
            shutil.rmtree(path) if path.is_dir() and not path.is_symlink() else path.unlink()
    yield sources / "venv" / "bin" / "python"
    shutil.rmtree(sources, ignore_errors=True)


def project_version() -> str:
    cmake = (SOURCE_DIR / "CMakeLists.txt").read_text()
    return re.search(r"project\(JOKrav VERSION ([0-9.]+)", cmake).group(1)


def test_one_version_behind_package_metadata_module_tool_and_cmake(installed: Path) -> None:
    result = run([installed, "-c", "import importlib.metadata as m, jokrav;"
                                   " print(m.version('jokrav'), jokrav.__version__)"])
    assert result.stdout.split() == [project_version()] * 2
    assert result.stderr == ""
    # the command on the PATH of the environment
    result = run([installed.parent / "jokrav", "--version"])
    assert re.fullmatch(rf"jokrav {re.escape(project_version())} \(ROOT 6\.\d+\.\d+\)\n", result.stdout)
    cmake_dir = Path(run([installed, "-m", "jokrav", "--cmake-dir"]).stdout.strip())
    assert (cmake_dir / "JOKravConfig.cmake").is_file()
    version_file = (cmake_dir / "JOKravConfigVersion.cmake").read_text()
    assert f'set(PACKAGE_VERSION "{project_version()}")' in version_file


def test_package_holds_library_dictionaries_and_headers_with_relative_run_paths(installed: Path) -> None:
    package = site_packages(installed) / "jokrav"
    for name in ("lib/libJOKrav.so", "lib/libJOKrav.rootmap", "lib/libJOKrav_rdict.pcm", "lib/libJOKravEvt.so",
                 "include/JOKrav/JHead.hh", "include/JOKrav/JEventColumns.hh", "py.typed", "__init__.py",
                 "records.pyi"):
        assert (package / name).is_file(), name
    assert runpath(package / "lib" / "libJOKrav.so") == ["$ORIGIN", "$ORIGIN/../lib", "$ORIGIN/../../ROOT/lib"]


def test_header_classes_from_python(installed: Path) -> None:
    result = run([installed, "-c", "import jokrav; h = jokrav.JHead(); h.push(); print(len(list(h)))"])
    assert (result.stdout, result.stderr) == ("31\n", "")


def test_consumer_project_with_the_pip_installed_configuration(installed: Path, tmp_path: Path) -> None:
    cmake_dir = run([installed, "-m", "jokrav", "--cmake-dir"]).stdout.strip()
    build_consumer(tmp_path, f"-DJOKrav_DIR={cmake_dir}")


def test_tool_on_the_path_reads_a_header(installed: Path, tmp_path: Path) -> None:
    text = tmp_path / "header.txt"
    text.write_text("start_run: 4711\nDAQ: 3600\nend_event:\n")
    result = run([installed.parent / "jokrav", "print", text])
    assert (result.stdout, result.stderr) == ("start_run: 4711\nDAQ: 3600\nend_event:\n", "")
    result = run([installed.parent / "jokrav", "print", tmp_path / "missing.txt"], status=2)
    assert "missing.txt" in result.stderr and "No such file or directory" in result.stderr
