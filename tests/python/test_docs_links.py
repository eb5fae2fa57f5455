"""The links of the README and of the pages of docs/: every relative link names a file of the
project, and its anchor a heading of the page it names (as the heading's anchor is made on the
project's web pages: lower case, punctuation dropped, blanks turned into hyphens)."""
from __future__ import annotations

import re
from pathlib import Path

from conftest import SOURCE_DIR

PAGES = [SOURCE_DIR / "README.md", *sorted((SOURCE_DIR / "docs").glob("*.md"))]
FENCED = re.compile(r"^```.*?^```\n", re.S | re.M)
CODE = re.compile(r"`[^`\n]*`")
LINK = re.compile(r"(?<!!)\[[^\]]*\]\(([^)\s]+)\)")  # not pictures: those of the tour are drawn by it
HEADING = re.compile(r"^#{1,6} (.*)$", re.M)


def prose(text: str) -> str:
    """The text without its fenced blocks (whose '#' lines are no headings)."""
    return FENCED.sub("", text)


def anchors(text: str) -> set[str]:
    """The anchors of the headings of a page; a repeated heading gets -1, -2, ..."""
    found: dict[str, int] = {}
    result = set()
    for heading in HEADING.findall(prose(text)):
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        count = found.get(slug, 0)
        found[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def broken_links(page: Path, text: str) -> list[str]:
    """The relative links of a page that name no file, or no heading of the page they name."""
    broken = []
    for link in LINK.findall(CODE.sub("", prose(text))):
        if re.match(r"[a-z]+:", link):
            continue
        path, _, anchor = link.partition("#")
        target = (page.parent / path).resolve() if path else page
        if not target.exists():
            broken.append(f"{link}: no file {target}")
        elif anchor and target.suffix == ".md" and anchor not in anchors(target.read_text()):
            broken.append(f"{link}: no heading of {target.name} has the anchor #{anchor}")
    return broken


def test_every_link_of_the_pages_names_a_file_and_a_heading() -> None:
    assert len(PAGES) > 1
    broken = {page.name: broken_links(page, page.read_text()) for page in PAGES}
    assert {name: links for name, links in broken.items() if links} == {}
    assert sum(len(LINK.findall(page.read_text())) for page in PAGES) > 20  # the pages do link


def test_a_link_to_a_missing_page_or_heading_is_found(tmp_path: Path) -> None:
    (tmp_path / "other.md").write_text("# What `merge` refuses\n\n```console\n# not a heading\n```\n## Using C++\n## Using C++\n")
    page = tmp_path / "page.md"
    text = ("# Top\n[a](other.md#what-merge-refuses) [b](other.md#using-c-1) [c](#top) [d](https://example.org/x)\n"
            "[e](missing.md) [f](other.md#not-a-heading) [g](#nowhere) `[h](in-code.md)`\n"
            "```sh\n[i](in-a-block.md)\n```\n")
    page.write_text(text)
    assert broken_links(page, text) == [
        f"missing.md: no file {tmp_path / 'missing.md'}",
        "other.md#not-a-heading: no heading of other.md has the anchor #not-a-heading",
        "#nowhere: no heading of page.md has the anchor #nowhere",
    ]
