"""The README's CMake installation, in a new virtual environment with only the ROOT wheel: the
build writes nothing outside its folders and its example runs; the installation works after its
sources and build tree are deleted and its prefix is moved: programs start, ROOT finds the
dictionaries' headers, and a project built with find_package(JOKrav), or by hand, finds ROOT by
itself and reports locations relative to the include folder."""
import re
import shutil
from pathlib import Path
from types import SimpleNamespace

import pytest

from conftest import (consumer_output, consumer_project, copy_sources, run, run_snippet, runpath,
                      site_packages)

ROOT_MACRO = """\
R__LOAD_LIBRARY(@LIBRARY@)
#include "JOKrav/JEvtWeighter.hh"

int check()
{
  std::cout << JOKRAV::JHead().size() << " " << JOKRAV::getEventWeighter.size() << std::endl;
  return 0;
}
"""


@pytest.fixture(scope="module")
def installation(root_venv: Path, tmp_path_factory: pytest.TempPathFactory) -> SimpleNamespace:
    """The README's commands install a copy of the sources, in a new virtual environment that
    holds only the ROOT wheel, into a home folder; the example of the build tree is run; then the
    copy with its build tree is deleted and the prefix moved into another home (`home`)."""
    work = tmp_path_factory.mktemp("relocate")
    sources = copy_sources(work / "sources")
    site = site_packages(root_venv)
    beside_site_packages = sorted(path.name for path in site.parent.iterdir())
    result = run_snippet("cmake-install", sources, home=work / "first", python=root_venv)
    example = sources / "build-install" / "bin" / "header_roundtrip"
    found = SimpleNamespace(
        install_output=result.stdout,
        # the wheel's configuration wants a mock_site_packages beside site-packages: nothing is made there
        beside_site_packages=(beside_site_packages, sorted(path.name for path in site.parent.iterdir())),
        example_runpath=runpath(example),
        example=run([example], cwd=work),
        root_lib=str((site / "ROOT" / "lib").resolve()))
    shutil.rmtree(sources)
    found.home = work / "moved"
    (found.home / "opt").mkdir(parents=True)
    (work / "first" / "opt" / "jokrav").rename(found.home / "opt" / "jokrav")
    return found


@pytest.fixture(scope="module")
def moved_home(installation: SimpleNamespace) -> Path:
    return installation.home


def test_build_in_a_new_virtual_environment_writes_nothing_beside_it_and_runs(installation) -> None:
    assert re.search(r"^jokrav \d+\.\d+\.\d+ \(ROOT 6\.\d+\.\d+\)$", installation.install_output, re.M)
    before, after = installation.beside_site_packages
    assert after == before
    assert installation.root_lib in installation.example_runpath
    assert not any("ROOTWheel" in entry or "mock_site_packages" in entry for entry in installation.example_runpath)
    assert installation.example.stderr == ""
    assert "# generic form: " in installation.example.stdout
    assert "# weighter bRelGan" in installation.example.stdout


@pytest.fixture(scope="module")
def moved_prefix(moved_home: Path) -> Path:
    return moved_home / "opt" / "jokrav"


def test_installed_files_and_run_paths(moved_prefix: Path, root_venv: Path) -> None:
    lib = moved_prefix / "lib"
    for name in ("libJOKrav.so", "libJOKrav.rootmap", "libJOKrav_rdict.pcm",
                 "libJOKravEvt.so", "libJOKravEvt.rootmap", "libJOKravEvt_rdict.pcm",
                 "cmake/JOKrav/JOKravConfig.cmake", "cmake/JOKrav/JOKravConfigVersion.cmake",
                 "cmake/JOKrav/ROOTWheel.cmake"):
        assert (lib / name).is_file(), name
    assert (moved_prefix / "include" / "JOKrav" / "JHead.hh").is_file()
    root_lib = str((site_packages(root_venv) / "ROOT" / "lib").resolve())
    for binary in (lib / "libJOKrav.so", moved_prefix / "bin" / "jokrav"):
        entries = runpath(binary)
        assert "$ORIGIN" in entries[0] and root_lib in entries, (binary, entries)
        assert not any(str(moved_prefix.parent.parent) in entry for entry in entries if entry != root_lib)
    exported = (lib / "cmake" / "JOKrav" / "JOKravTargets.cmake").read_text()
    assert "-fmacro-prefix-map=${_IMPORT_PREFIX}/include/=" in exported
    assert str(moved_prefix.parent.parent) not in exported


def test_installed_programs_start(moved_prefix: Path, tmp_path: Path) -> None:
    text = tmp_path / "header.txt"
    text.write_text("start_run: 4711\nDAQ: 3600\nend_event:\n")
    result = run([moved_prefix / "bin" / "jokrav", "print", "-w", text])
    assert result.stdout.startswith("start_run: 4711\nDAQ: 3600\nend_event:\n# weighter: DAQ")
    assert result.stderr == ""
    result = run([moved_prefix / "bin" / "jokrav", "--version"])
    assert re.fullmatch(r"jokrav \d+\.\d+\.\d+ \(ROOT 6\.\d+\.\d+\)\n", result.stdout)


def test_library_loads_in_python_and_root_without_messages(moved_prefix: Path, root_venv: Path,
                                                           tmp_path: Path) -> None:
    library = moved_prefix / "lib" / "libJOKrav.so"
    script = (f"import sys; sys.path.insert(0, {str(moved_prefix / 'lib' / 'python')!r})\n"
              "import jokrav\n"
              "header = jokrav.JHead()\n"
              "print(header.size(), jokrav.ROOT.JOKRAV.getEventWeighter.size())\n")
    result = run([root_venv, "-c", script])
    assert result.stdout == "1 7\n"
    assert result.stderr == ""

    macro = tmp_path / "check.C"
    macro.write_text(ROOT_MACRO.replace("@LIBRARY@", str(library)))
    root_exe = site_packages(root_venv) / "ROOT" / "bin" / "root.exe"
    result = run([root_exe, "-l", "-b", "-q", macro], cwd=tmp_path)
    assert "\n1 7\n" in result.stdout, result.stdout
    assert result.stderr == ""


def test_consumer_project_finds_the_package_and_root_by_itself(moved_home: Path, root_venv: Path,
                                                              tmp_path: Path) -> None:
    # the commands of docs/cpp.md: no ROOT_DIR, the package configuration knows the ROOT it was built with
    project = consumer_project(tmp_path)
    result = run_snippet("consumer-build", project, home=moved_home, python=root_venv)
    assert consumer_output().search(result.stdout), result.stdout


def test_consumer_built_by_hand(moved_home: Path, root_venv: Path, tmp_path: Path) -> None:
    project = consumer_project(tmp_path)
    result = run_snippet("consumer-by-hand", project, home=moved_home, python=root_venv)
    assert consumer_output().fullmatch(result.stdout), result.stdout
