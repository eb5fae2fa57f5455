"""The snippets of the README and of the pages of docs/ that the tests run as written: each is the
fenced block that follows a line "<!-- snippet: NAME -->", and a name is used once over all pages."""
from __future__ import annotations

import re
from pathlib import Path

TOP = Path(__file__).resolve().parents[1]
PAGES = (TOP / "README.md", *sorted((TOP / "docs").glob("*.md")))


def _page(name: str, pages: tuple[Path, ...]) -> tuple[Path, str]:
    """The page that holds the snippet `name`, and its text."""
    holding = [(page, page.read_text()) for page in pages if f"<!-- snippet: {name} -->\n" in page.read_text()]
    if len(holding) != 1:
        where = ", ".join(str(page) for page, _ in holding) or ", ".join(str(page) for page in pages)
        raise LookupError(f"snippet {name!r}: {'no page' if not holding else 'more than one page'} holds it ({where})")
    return holding[0]


def snippet(name: str, pages: tuple[Path, ...] = PAGES) -> str:
    """The text of the snippet `name` (without its fences)."""
    page, text = _page(name, pages)
    match = re.search(rf"^<!-- snippet: {re.escape(name)} -->\n```[a-z]*\n(.*?)^```\n", text, re.S | re.M)
    if match is None:
        raise LookupError(f"{page}: the snippet {name!r} is not followed by a fenced block")
    return match.group(1)


def block_after(name: str, pages: tuple[Path, ...] = PAGES) -> str:
    """The text of the first fenced block after the snippet `name` (an output shown for it)."""
    page, text = _page(name, pages)
    start = text.index(f"<!-- snippet: {name} -->")
    blocks = re.findall(r"^```[a-z]*\n(.*?)^```\n", text[start:], re.S | re.M)
    return blocks[1]
