"""The package's types: `mypy --strict` on a user's typed program (typed_example.py) and on the
package, types that are not Any, and the stub of the classes (jokrav/records.pyi) against
ROOT's description of the library's classes.  Also the docstrings: their examples run, and the
names of the package they give exist."""
from __future__ import annotations

import ast
import doctest
import importlib
import inspect
import os
import re
import subprocess
import sys
import tomllib
from pathlib import Path

import pytest

from conftest import SOURCE_DIR, python

HERE = Path(__file__).resolve().parent
PACKAGE = SOURCE_DIR / "python" / "jokrav"


def mypy(jokrav, *files: Path, cwd: Path) -> subprocess.CompletedProcess:
    """mypy --strict (the configuration of pyproject.toml) on the files, with the package as this process imports it."""
    env = dict(os.environ, MYPYPATH=str(Path(jokrav.__file__).parents[1]))
    cache = Path(os.environ.get("JOKRAV_MYPY_CACHE", cwd / ".mypy_cache"))
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--config-file",
                           str(SOURCE_DIR / "pyproject.toml"), "--cache-dir", str(cache), "--no-error-summary",
                           *map(str, files)],
                          capture_output=True, text=True, timeout=600, cwd=cwd, env=env)


def test_typed_program_and_package_pass_mypy_strict(jokrav, tmp_path: Path) -> None:
    result = mypy(jokrav, HERE / "typed_example.py", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")
    result = subprocess.run([sys.executable, "-m", "mypy", "--version"], capture_output=True, text=True, timeout=60)
    pinned = re.search(r"^mypy==(\S+)$", (SOURCE_DIR / "scripts" / "requirements.txt").read_text(), re.M).group(1)
    assert result.stdout.split()[1] == pinned


@pytest.mark.parametrize("expression, shown", [
    ('jokrav.read_header("h.txt")', "JHead"),
    ('jokrav.read_header("h.txt")["genvol"]', "genvol"),
    ('jokrav.read_header("h.txt")["simul"]', "list[simul]"),
    ('jokrav.read_header("h.txt")["seed"]', "start_run | JUUID | XSecFile"),
    ('jokrav.select_weighter(jokrav.read_header("h.txt"))', "JEvtWeight"),
    ('jokrav.EventFile("e.root").weights().weights', "ndarray[tuple[Any, ...], dtype[float64]]"),
    ('jokrav.weigh_arrays(jokrav.read_header("h.txt"), [[1.0]]).reasons', "ndarray[tuple[Any, ...], dtype[object_]]"),
    ('jokrav.flux.powerlaw(1e-4, 2)([1.0], 0.0, 14)', "ndarray[tuple[Any, ...], dtype[float64]]"),
])
def test_types_are_not_any(jokrav, tmp_path: Path, expression: str, shown: str) -> None:
    """A claim that the type is Any fails: mypy names the type it found."""
    program = tmp_path / "claim.py"
    program.write_text(f"from typing import Any, assert_type\nimport jokrav\nassert_type({expression}, Any)\n")
    result = mypy(jokrav, program, cwd=tmp_path)
    assert result.returncode == 1, result.stdout + result.stderr
    assert f'error: Expression is of type "{shown}' in result.stdout, result.stdout
    assert result.stdout.count("error:") == 1, result.stdout


def test_typed_program_runs(jokrav, event_files) -> None:
    result = python(f"import runpy; runpy.run_path({str(HERE / 'typed_example.py')!r}, run_name='__main__')",
                    args=[str(event_files["vosbir"]), str(SOURCE_DIR / "examples" / "header.txt")])
    assert (result.stdout, result.stderr) == ("12 True\n", "")


CPP_TYPES = {"double": "float", "int": "int", "string": "str", "JOKRAV::JRange_t": "JRange_t"}


def stub_classes() -> dict[str, dict[str, str]]:
    """The members of each class of the stub, its bases' included, with their annotations."""
    tree = ast.parse((PACKAGE / "records.pyi").read_text())
    classes: dict[str, tuple[list[str], dict[str, str]]] = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            members = {item.target.id: ast.unparse(item.annotation) for item in node.body
                       if isinstance(item, ast.AnnAssign) and isinstance(item.target, ast.Name)
                       and not ast.unparse(item.annotation).startswith("ClassVar")}
            classes[node.name] = ([ast.unparse(base) for base in node.bases], members)

    def members(name: str) -> dict[str, str]:
        bases, own = classes[name]
        result: dict[str, str] = {}
        for base in bases:
            if base in classes:
                result.update(members(base))
        result.update(own)
        return result

    return {name: members(name) for name in classes}


def test_stub_has_the_members_of_the_classes(jokrav) -> None:
    ROOT = jokrav.ROOT
    stub = stub_classes()
    # the members of JHead, in their order, with the class of each (a list of records as StdVector)
    assert list(stub["JHead"]) == list(jokrav.records.MEMBERS)
    for name, cls in jokrav.records.RECORD_CLASSES.items():
        expected = f"StdVector[_{name}]" if name in jokrav.records.LIST_RECORDS else (
            "JUUID" if name == "UUID" else f"_{name}")
        assert stub["JHead"][name] == expected, name
        assert cls.__name__ in stub, name
    # the members of every class of the library the stub describes, with their types
    for name, cpp in [(n, c.__cpp_name__) for n, c in vars(jokrav.records).items()
                      if isinstance(c, type) and n in stub and hasattr(c, "__cpp_name__")]:
        if name in ("JHead", "Head", "JEvtWeight", "JUUID", "JRange_t") or name.startswith("vector"):
            continue
        described = ROOT.TClass.GetClass(cpp)
        members = {str(m.GetName()): str(m.GetTypeName()) for m in described.GetListOfAllPublicDataMembers()
                   if not m.Property() & ROOT.kIsStatic}
        typed = {field: stub[name][field] for field in stub[name]}
        expected = {field: CPP_TYPES.get(kind, kind.split("::")[-1]) for field, kind in members.items()}
        if name == "Evt":
            expected.update(w="StdVector[float]", w_info="StdVector[float]", particles="StdVector[Particle]")
        assert typed == expected, name
    # every class of the library that the stub names exists at run time under that name
    for name in stub:
        assert hasattr(jokrav.records, name), name


def test_dask_is_an_extra_with_the_pins_of_the_tests() -> None:
    project = tomllib.loads((SOURCE_DIR / "pyproject.toml").read_text())["project"]
    pins = {}
    for line in (SOURCE_DIR / "scripts" / "requirements.txt").read_text().splitlines():
        line = line.split("#")[0].strip()
        if line:
            name, version = line.split("==")
            pins[name] = version
    extra = dict(requirement.split("==") for requirement in project["optional-dependencies"]["dask"])
    assert extra == {name: pins[name] for name in ("dask", "distributed")}


MODULES = ["jokrav", "jokrav.records", "jokrav.flux", "jokrav.dataframe", "jokrav._arrays"]


@pytest.mark.parametrize("name", MODULES)
def test_docstring_examples_run(jokrav, name: str, monkeypatch: pytest.MonkeyPatch) -> None:
    """The examples (>>>) of the docstrings of a module, run in the source folder (their files are
    those of examples/)."""
    monkeypatch.chdir(SOURCE_DIR)
    module = importlib.import_module(name)
    failed, attempted = doctest.testmod(module, verbose=False, report=True)
    assert failed == 0
    if name in ("jokrav", "jokrav.records", "jokrav.flux"):
        assert attempted >= 5


def docstrings(module) -> list[str]:
    texts = [module.__doc__ or ""]
    for _, value in inspect.getmembers(module):
        if (inspect.isfunction(value) or inspect.isclass(value)) and value.__module__ == module.__name__:
            texts.append(value.__doc__ or "")
            texts += [m.__doc__ or "" for _, m in inspect.getmembers(value) if inspect.isfunction(m)]
    return texts


@pytest.mark.parametrize("name", MODULES)
def test_docstrings_name_what_exists(jokrav, name: str) -> None:
    """Every name of the package that a docstring gives (jokrav.x.y, and the methods of its
    classes it calls) exists."""
    import jokrav.dataframe  # noqa: F401,PLC0415

    module = importlib.import_module(name)
    for text in docstrings(module):
        for dotted in re.findall(r"\bjokrav(?:\.\w+)+", text):
            target = jokrav
            for part in dotted.split(".")[1:]:
                assert hasattr(target, part), f"{name}: a docstring names {dotted}, which does not exist"
                target = getattr(target, part)
        # a function or method called on a module or class of the package (``EventFile.weights(...)``)
        for owner, attribute in re.findall(r"``(\w+)\.(\w+)\(", text):
            found = [getattr(scope, owner) for scope in (jokrav, jokrav.records, jokrav.dataframe)
                     if hasattr(scope, owner)]
            assert not found or any(hasattr(f, attribute) for f in found), f"{name}: {owner}.{attribute}"
