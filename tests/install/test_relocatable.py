"""An installation works after its sources and build tree are deleted and its prefix is
moved: programs start, ROOT finds the dictionaries' headers, and a project built with
find_package(JOKrav) finds ROOT by itself and reports locations relative to the include folder."""
import re
import shutil
from pathlib import Path

import pytest

from conftest import CMAKE, build_consumer, configure_and_build, copy_sources, run, runpath, site_packages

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
def moved_prefix(root_venv: Path, tmp_path_factory: pytest.TempPathFactory) -> Path:
    """Installed from a copy of the sources, which is deleted with the build tree; the prefix is then moved."""
    work = tmp_path_factory.mktemp("relocate")
    sources = copy_sources(work / "sources")
    build = work / "build"
    first = work / "prefix"
    configure_and_build(sources, build, root_venv, "-DJOKRAV_TESTS=OFF", f"-DCMAKE_INSTALL_PREFIX={first}")
    run([CMAKE, "--install", build])
    shutil.rmtree(sources)
    shutil.rmtree(build)
    moved = work / "moved" / "elsewhere"
    moved.parent.mkdir()
    first.rename(moved)
    return moved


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


def test_consumer_project_finds_the_package_and_root_by_itself(moved_prefix: Path, tmp_path: Path) -> None:
    # no ROOT_DIR: the package configuration knows the ROOT it was built with
    build_consumer(tmp_path, f"-DCMAKE_PREFIX_PATH={moved_prefix}")
