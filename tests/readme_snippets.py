"""The snippets of README.md that the tests run as written: each is the fenced block that follows
a line "<!-- snippet: NAME -->"."""
from __future__ import annotations

import re
from pathlib import Path

README = Path(__file__).resolve().parents[1] / "README.md"


def snippet(name: str, readme: Path = README) -> str:
    """The text of the snippet `name` (without its fences)."""
    match = re.search(rf"^<!-- snippet: {re.escape(name)} -->\n```[a-z]*\n(.*?)^```\n", readme.read_text(),
                      re.S | re.M)
    if match is None:
        raise LookupError(f"{readme}: no snippet {name!r}")
    return match.group(1)


def block_after(name: str, readme: Path = README) -> str:
    """The text of the first fenced block after the snippet `name` (an output shown for it)."""
    text = readme.read_text()
    start = text.index(f"<!-- snippet: {name} -->")
    blocks = re.findall(r"^```[a-z]*\n(.*?)^```\n", text[start:], re.S | re.M)
    return blocks[1]
