#!/usr/bin/env python3
"""The tour of the tool in README.md and docs/*.md: every command of their ```console blocks, run in a folder.

    python3 scripts/tour.py [--check | --write] [--bin DIR] [--page FILE]... FOLDER

Each block holds commands ("$ command") each followed by its output (standard output and
standard error as they appear, then "(exit status N)" when N is not 0).  The commands of a page
run one after the other with bash in a folder of the page's own, FOLDER/NAME for the page
NAME.md (made afresh: FOLDER/README for the front page, FOLDER/tool for docs/tool.md), where
"examples" stands for the project's examples folder and the programs of DIR (default: build/bin of
the project) come first on the PATH.  The pages are README.md and docs/*.md, or those given with
--page.

Without an option the transcript is printed.  --check compares every output with the page
(lines that begin with "UUID:" excepted, as merged files get fresh identifiers) and exits with 1
on a difference; --write puts the outputs into the pages, each into its own.  In every mode each
picture that a page links from build/tour/ (as "![text](../build/tour/tool/weights.png)") must
have been written by the tour: the file of that name under FOLDER, not empty, and for a .png a
PNG file; otherwise the picture is named and the exit status is 1.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
TOUR = TOP / "build" / "tour"  # where the main job runs the tour, and the pages find its pictures
BLOCK = re.compile(r"^```console\n(.*?)^```\n", re.S | re.M)
PICTURE = re.compile(r"!\[[^\]]*\]\(([^)\s]+)\)")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def pages():
    """The front page, then the pages of the manual in the order of their names."""
    return [TOP / "README.md", *sorted((TOP / "docs").glob("*.md"))]


def shown(path: Path) -> str:
    """A page's name in messages: relative to the project when inside it."""
    try:
        return str(path.relative_to(TOP))
    except ValueError:
        return str(path)


def parse(block: str):
    """The (command, expected output) pairs of a block."""
    steps = []
    for line in block.splitlines(keepends=True):
        if line.startswith("$ "):
            steps.append([line[2:].rstrip("\n"), ""])
        elif steps:
            steps[-1][1] += line
    return steps


def run(command: str, folder: Path, binaries: Path) -> str:
    environment = dict(os.environ, PATH=f"{binaries}{os.pathsep}{os.environ.get('PATH', '')}")
    result = subprocess.run(["bash", "-c", command], cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    output = result.stdout
    if output and not output.endswith("\n"):
        output += "\n"
    if result.returncode != 0:
        output += f"(exit status {result.returncode})\n"
    return output


def comparable(text: str):
    return [line for line in text.splitlines() if not line.startswith("UUID:")]


def picture_fault(written: Path) -> str:
    """Why a picture of the tour is not there as it should be ("" when it is)."""
    if not written.is_file():
        return "missing"
    if written.stat().st_size == 0:
        return "empty"
    if written.suffix == ".png" and not written.read_bytes().startswith(PNG_SIGNATURE):
        return "not a PNG file"
    return ""


def pictures(page: Path, text: str, folder: Path):
    """(link, fault) for every picture that the page links from the tour's folder."""
    found = []
    for link in PICTURE.findall(text):
        target = Path(os.path.normpath(page.parent / link))
        if target.is_relative_to(TOUR) and target != TOUR:
            found.append((link, picture_fault(folder / target.relative_to(TOUR))))
    return found


def plural(count: int, word: str) -> str:
    return f"{count} {word}{'' if count == 1 else 's'}"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folder", type=Path)
    parser.add_argument("--bin", type=Path, default=TOP / "build" / "bin")
    parser.add_argument("--page", type=Path, action="append", help="a page to run instead of README.md and docs/*.md")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true")
    mode.add_argument("--write", action="store_true")
    options = parser.parse_args()

    chosen = [page.resolve() for page in options.page] if options.page else pages()
    stems = [page.stem for page in chosen]
    if len(set(stems)) != len(stems):
        sys.stderr.write(f"tour.py: two pages of one name would share a folder: {', '.join(map(shown, chosen))}\n")
        return 2

    # A fresh folder each time; one that this script did not make is left alone.
    folder = options.folder.resolve()
    marker = folder / ".jokrav-tour"
    if folder.exists() and marker.exists():
        shutil.rmtree(folder)
    elif folder.exists() and any(folder.iterdir()):
        sys.stderr.write(f"tour.py: {folder} is not empty and not a folder of the tour\n")
        return 2
    folder.mkdir(parents=True, exist_ok=True)
    marker.touch()

    report = sys.stdout if options.check else sys.stderr
    totals = {"pages": 0, "blocks": 0, "differences": 0, "pictures": 0, "missing": 0}
    runs = {}  # page: (blocks, outputs that differ)
    for page in chosen:
        text = page.read_text()
        matches = list(BLOCK.finditer(text))
        if matches:
            where = folder / page.stem
            where.mkdir()
            (where / "examples").symlink_to(TOP / "examples")
            if not options.check and not options.write:
                sys.stdout.write(f"== {shown(page)}: its tour, in {where}\n")
        differences = 0
        blocks = []
        for match in matches:
            written = ""
            for command, expected in parse(match.group(1)):
                output = run(command, where, options.bin.resolve())
                same = comparable(output) == comparable(expected)
                written += f"$ {command}\n{expected if same else output}"  # fresh UUIDs do not churn the text
                if not options.check and not options.write:
                    sys.stdout.write(f"$ {command}\n{output}")
                elif options.check and not same:
                    differences += 1
                    sys.stdout.write(f"{shown(page)}: the output of '{command}' differs:\n"
                                     f"--- page\n{expected}--- now\n{output}")
            blocks.append((match.start(1), match.end(1), written))
        if options.write and blocks:
            for start, end, written in reversed(blocks):
                text = text[:start] + written + text[end:]
            page.write_text(text)
        # Pictures are looked for after every page has run: a page may show what another's tour draws.
        totals["pages"] += 1 if blocks else 0
        totals["blocks"] += len(blocks)
        totals["differences"] += differences
        runs[page] = (len(blocks), differences)
    for page in chosen:
        found = pictures(page, page.read_text(), folder)
        missing = [(link, fault) for link, fault in found if fault]
        for link, fault in missing:
            report.write(f"{shown(page)}: the picture {link} is not written by the tour: {fault}\n")
        totals["pictures"] += len(found)
        totals["missing"] += len(missing)
        blocks, differences = runs[page]
        if options.check and (blocks or found):
            sys.stdout.write(f"{shown(page)}: {plural(blocks, 'block')} of the tour, {differences} outputs differ, "
                             f"{plural(len(found), 'picture')}, {len(missing)} missing\n")
    if not totals["blocks"]:
        report.write(f"tour.py: no tour (no ```console block) in {', '.join(map(shown, chosen))}\n")
        return 1
    if options.check:
        sys.stdout.write(f"the tour: {plural(totals['pages'], 'page')}, {plural(totals['blocks'], 'block')}, "
                         f"{totals['differences']} outputs differ, {plural(totals['pictures'], 'picture')}, "
                         f"{totals['missing']} missing\n")
    return 1 if totals["differences"] or totals["missing"] else 0


if __name__ == "__main__":
    sys.exit(main())
