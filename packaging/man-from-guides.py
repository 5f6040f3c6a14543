#!/usr/bin/env python3
"""Fills a manual page's template with sections of the README and the guides.

What the manual pages and the guides in docs/ both say is written once, in
the Markdown of the guides: a template (troff, or help2man's include format)
names the Markdown section to take at each place, and this script sets it in
troff. A line of the template

    @section FILE#ANCHOR    the section's text and its subsections (as .SS)
    @subsection FILE#ANCHOR the same under its own heading (as .SS)
    @intro FILE#ANCHOR      the section's text before its first subheading

is replaced by that text; every other line is copied as it is. ANCHOR is the
heading's anchor as a Markdown page links to it. Text between the lines
<!-- manual: skip --> and <!-- manual: end --> is left out (pictures and what
only a page in the source tree can say), and so are pictures of their own.

The Markdown is the small part the guides use: paragraphs, lists, tables,
fenced code blocks, headings, `code`, **bold**, *emphasis* and links (whose
text is kept). A help2man include file treats a line starting with "[" or
"/" as a section of its own, so such lines are escaped too.

Usage: man-from-guides.py SOURCE_DIR TEMPLATE OUT
"""
import os
import re
import sys

# Characters set by their troff names, so the page reads the same on a
# terminal without UTF-8.
SPECIAL = {
    "\u00d7": r"\(mu", "\u2026": "...", "\u2212": r"\-", "\u00b0": r"\(de",
    "\u2013": r"\(en", "\u2014": r"\(em", "\u2264": r"\(<=", "\u2265": r"\(>=",
    "\u00b1": r"\(+-", "\u2308": r"\(lc", "\u2309": r"\(rc", "\u2192": r"\(->",
}


def anchor(heading):
    """The anchor a Markdown page gives a heading: lower case, punctuation
    dropped, spaces as hyphens."""
    out = []
    for c in heading:
        if c.isalnum() or c in "-_":
            out.append(c.lower())
        elif c == " ":
            out.append("-")
    return "".join(out)


def escape(text):
    """Plain text as troff: backslashes, hyphens and the special characters."""
    text = text.replace("\\", r"\e").replace("-", r"\-")
    for char, name in SPECIAL.items():
        text = text.replace(char, name)
    return text


def inline(text):
    """Markdown's inline markup as troff."""
    # Code spans first, held aside so that nothing inside them is read as
    # markup; bold may run over them (a span's \fP returns to the bold).
    spans = []

    def hold(match):
        spans.append(r"\fB" + escape(match.group(1)) + r"\fP")
        return f"\0{len(spans) - 1}\0"

    text = re.sub(r"`([^`]*)`", hold, text)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = escape(text)
    text = re.sub(r"\*\*(.+?)\*\*", r"\\fB\1\\fR", text)
    text = re.sub(r"(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])", r"\\fI\1\\fR", text)
    return re.sub(r"\0(\d+)\0", lambda m: spans[int(m.group(1))], text)


def line(text):
    """A line of troff text that no formatter or help2man reads as a request."""
    return "\\&" + text if text[:1] in (".", "'", "[", "/") else text


def is_table(lines, i):
    """Whether a table starts at line i: a row, then the line under the header."""
    return (lines[i].strip().startswith("|") and i + 1 < len(lines)
            and re.fullmatch(r"\s*\|[-:| ]+\|\s*", lines[i + 1]) is not None)


def table_cells(row):
    return [cell.strip() for cell in row.strip().strip("|").split("|")]


def troff(lines):
    """Markdown lines (one section's body) as troff lines."""
    out = []
    i = 0
    while i < len(lines):
        text = lines[i]
        stripped = text.strip()
        if not stripped or re.fullmatch(r"!\[[^\]]*\]\([^)]*\)", stripped):
            i += 1
        elif stripped.startswith("```"):
            out += [".PP", ".RS", ".nf"]
            i += 1
            while i < len(lines) and not lines[i].strip().startswith("```"):
                out.append(line(escape(lines[i].rstrip())))
                i += 1
            out += [".fi", ".RE"]
            i += 1
        elif stripped.startswith("#"):
            out.append('.SS "' + inline(stripped.lstrip("#").strip()).replace('"', "") + '"')
            i += 1
        elif is_table(lines, i):
            header = table_cells(text)
            i += 2  # the header and the line under it
            while i < len(lines) and lines[i].strip().startswith("|"):
                cells = table_cells(lines[i])
                out += [".TP", line(inline(cells[0]))]
                rest = cells[1:]
                if len(rest) == 1:
                    out.append(line(inline(rest[0])))
                else:
                    out.append(line(inline("; ".join(h + ": " + c for h, c in zip(header[1:], rest) if c))))
                i += 1
        elif re.match(r"[-*] ", stripped):
            item = [stripped[2:]]
            i += 1
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                item.append(lines[i].strip())
                i += 1
            out += [".IP \\(bu 2", line(inline(" ".join(item)))]
        else:
            paragraph = []
            while (i < len(lines) and lines[i].strip() and not re.match(r"\s*(```|#|[-*] )", lines[i])
                   and not is_table(lines, i)):
                paragraph.append(lines[i].strip())
                i += 1
            out += [".PP", line(inline(" ".join(paragraph)))]
    return out


def section(source_dir, reference, intro_only, with_heading):
    """The body of the Markdown section FILE#ANCHOR, as Markdown lines,
    after its heading when with_heading is set."""
    path, _, wanted = reference.partition("#")
    with open(f"{source_dir}/{path}", encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"<!-- manual: skip -->.*?<!-- manual: end -->\n?", "", text, flags=re.S)
    lines = text.split("\n")
    body, level = None, 0
    fenced = False
    for text_line in lines:
        if text_line.startswith("```"):
            fenced = not fenced
        heading = re.match(r"(#+) (.*)", text_line) if not fenced else None
        if body is None:
            if heading and anchor(heading.group(2)) == wanted:
                body, level = [], len(heading.group(1))
                if with_heading:
                    body.append("#" * (level + 1) + " " + heading.group(2))
            continue
        if heading and (len(heading.group(1)) <= level or intro_only):
            break
        body.append(text_line)
    if body is None:
        sys.exit(f"man-from-guides.py: {path} has no heading whose anchor is '{wanted}'")
    return body


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: man-from-guides.py SOURCE_DIR TEMPLATE OUT")
    source_dir, template, out_path = sys.argv[1:]
    out = []
    with open(template, encoding="utf-8") as f:
        for text_line in f.read().split("\n"):
            directive = re.fullmatch(r"@(section|subsection|intro) (\S+)", text_line.strip())
            if directive:
                kind = directive.group(1)
                out += troff(section(source_dir, directive.group(2), kind == "intro", kind == "subsection"))
            else:
                out.append(text_line)
    with open(out_path + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(out).rstrip("\n") + "\n")
    os.replace(out_path + ".tmp", out_path)


if __name__ == "__main__":
    main()
