"""``python -m jokrav --cmake-dir`` prints the folder of the CMake package configuration;
any other arguments go to the command-line program ``jokrav``."""
from __future__ import annotations

import os
import sys
from typing import Sequence

from . import cmake_dir, tool_path


def main(arguments: Sequence[str] | None = None) -> int:
    args = list(sys.argv[1:] if arguments is None else arguments)
    if args == ["--cmake-dir"]:
        try:
            print(cmake_dir())
        except FileNotFoundError as error:
            print(error, file=sys.stderr)
            return 2
        return 0
    program = tool_path()
    try:
        os.execv(program, ["jokrav", *args])
    except OSError as error:
        print(f"jokrav: cannot run {program}: {error.strerror}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
