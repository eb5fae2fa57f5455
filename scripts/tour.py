#!/usr/bin/env python3
"""The tour of the tool in README.md: every command of its ```console blocks, run in a folder.

    python3 scripts/tour.py [--check | --write] [--bin DIR] FOLDER

Each block holds commands ("$ command") each followed by its output (standard output and
standard error as they appear, then "(exit status N)" when N is not 0).  The commands run
with bash in FOLDER (made afresh), where "examples" stands for the project's examples folder and the
programs of DIR (default: build/bin of the project) come first on the PATH.

Without an option the transcript is printed.  --check compares every output with the
README (lines that begin with "UUID:" excepted, as merged files get fresh identifiers) and
exits with 1 on a difference; --write puts the outputs into the README.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
README = TOP / "README.md"
BLOCK = re.compile(r"^```console\n(.*?)^```\n", re.S | re.M)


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


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folder", type=Path)
    parser.add_argument("--bin", type=Path, default=TOP / "build" / "bin")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true")
    mode.add_argument("--write", action="store_true")
    options = parser.parse_args()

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
    link = folder / "examples"
    if not link.exists():
        link.symlink_to(TOP / "examples")

    text = README.read_text()
    differences = 0
    blocks = []
    for match in BLOCK.finditer(text):
        written = ""
        for command, expected in parse(match.group(1)):
            output = run(command, folder, options.bin.resolve())
            same = comparable(output) == comparable(expected)
            written += f"$ {command}\n{expected if same else output}"  # fresh UUIDs do not churn the text
            if not options.check and not options.write:
                sys.stdout.write(f"$ {command}\n{output}")
            elif options.check and not same:
                differences += 1
                sys.stdout.write(f"README.md: the output of '{command}' differs:\n--- README\n{expected}--- now\n{output}")
        blocks.append((match.start(1), match.end(1), written))
    if not blocks:
        sys.stdout.write("README.md: no tour (no ```console block)\n")
        return 1
    if options.write:
        for start, end, written in reversed(blocks):
            text = text[:start] + written + text[end:]
        README.write_text(text)
    if options.check:
        sys.stdout.write(f"README.md: {len(blocks)} blocks of the tour, {differences} outputs differ\n")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
