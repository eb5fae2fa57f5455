"""The project builds in a new virtual environment that holds only the ROOT wheel, writing
nothing into the Python installation, and its programs run through ROOT's real folder."""
from pathlib import Path

from conftest import SOURCE_DIR, configure_and_build, run, runpath, site_packages


def test_example_builds_and_runs_in_a_new_virtual_environment(root_venv: Path, tmp_path: Path) -> None:
    site = site_packages(root_venv)
    before = sorted(path.name for path in site.parent.iterdir())
    build = tmp_path / "build"
    configure_and_build(SOURCE_DIR, build, root_venv, "-DJOKRAV_TESTS=OFF", target="header_roundtrip")

    # nothing was added beside site-packages (the wheel's configuration wants a mock_site_packages there)
    assert sorted(path.name for path in site.parent.iterdir()) == before

    example = build / "bin" / "header_roundtrip"
    root_lib = (site / "ROOT" / "lib").resolve()
    entries = runpath(example)
    assert str(root_lib) in entries, entries
    assert not any("ROOTWheel" in entry or "mock_site_packages" in entry for entry in entries), entries

    result = run([example], cwd=tmp_path)
    assert result.stderr == ""
    assert "# generic form: 17 tags; typed again, it matches the original" in result.stdout
    assert "# weighter bRelGan" in result.stdout
    assert (tmp_path / "header_roundtrip.root").is_file()
