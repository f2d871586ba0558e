#!/usr/bin/env python3
"""Checks the embedded pages, the logo and the bundled extension for faults that would stop them
from working once served: markup the engine would repair differently, anything the pages'
content-security policy blocks, scripts that look up elements the page lacks, a logo in the
wrong format, an extension whose manifest points at missing files.

Usage: check_pages.py <ui folder> <extension folder>. Prints one line per problem; exits 1 if any.
"""

import json
import re
import struct
import sys
import zlib
from html.parser import HTMLParser
from pathlib import Path

STYLE_NONCE = "__OB_STYLE_NONCE__"

VOID_ELEMENTS = {
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr",
}

# Page name -> number of inline scripts it must carry (each one is admitted by its own hash) and
# whether it shows the logo.
PAGES = {
    "index.html": {"scripts": 1, "logo": True},
    "start.html": {"scripts": 2, "logo": True},
    "extensions.html": {"scripts": 1, "logo": True},
    "shortcuts.html": {"scripts": 1, "logo": False},
}

# Script constructs the policy blocks or that would put outside text into the page as markup.
FORBIDDEN_SCRIPT = [
    (re.compile(r"\beval\s*\("), "eval"),
    (re.compile(r"\bnew\s+Function\b"), "new Function"),
    (re.compile(r"\bset(?:Timeout|Interval)\s*\(\s*[\"'`]"), "timer with a string"),
    (re.compile(r"\.(?:inner|outer)HTML\b"), "markup assignment"),
    (re.compile(r"\binsertAdjacentHTML\b"), "insertAdjacentHTML"),
    (re.compile(r"\bdocument\.write"), "document.write"),
]

ID_LOOKUP = re.compile(r"getElementById\(\s*\"([^\"]+)\"\s*\)")


class Element:
    def __init__(self, tag, attrs, line):
        self.tag = tag
        self.attrs = attrs
        self.line = line
        self.text = ""
        self.children = []


class PageParser(HTMLParser):
    """Builds a small element tree and notes every structural fault on the way."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Element("#document", {}, 0)
        self.stack = [self.root]
        self.elements = []
        self.problems = []

    def _open(self, tag, attrs, closes_itself):
        line = self.getpos()[0]
        names = [name for name, _ in attrs]
        for name in set(names):
            if names.count(name) > 1:
                self.problems.append(f"line {line}: <{tag}> repeats the attribute {name}")
        element = Element(tag, {name: (value if value is not None else "") for name, value in attrs}, line)
        self.stack[-1].children.append(element)
        self.elements.append(element)
        if not closes_itself and tag not in VOID_ELEMENTS:
            self.stack.append(element)

    def handle_starttag(self, tag, attrs):
        self._open(tag, attrs, False)

    def handle_startendtag(self, tag, attrs):
        self._open(tag, attrs, True)

    def handle_endtag(self, tag):
        line = self.getpos()[0]
        if tag in VOID_ELEMENTS:
            self.problems.append(f"line {line}: end tag for the void element <{tag}>")
            return
        if len(self.stack) == 1 or self.stack[-1].tag != tag:
            open_tag = self.stack[-1].tag if len(self.stack) > 1 else "nothing"
            self.problems.append(f"line {line}: </{tag}> closes {open_tag}")
            return
        self.stack.pop()

    def handle_data(self, data):
        if len(self.stack) > 1:
            self.stack[-1].text += data

    def close(self):
        super().close()
        for element in self.stack[1:]:
            self.problems.append(f"line {element.line}: <{element.tag}> is never closed")


def read_text(path, problems):
    data = path.read_bytes()
    if b"\r" in data:
        problems.append(f"{path.name}: contains a carriage return (LF line endings only)")
    if data.startswith(b"\xef\xbb\xbf"):
        problems.append(f"{path.name}: starts with a byte-order mark")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append(f"{path.name}: not UTF-8 ({error})")
        return data.decode("utf-8", "replace")


def parse(name, text, problems):
    parser = PageParser()
    parser.feed(text)
    parser.close()
    problems.extend(f"{name}: {problem}" for problem in parser.problems)
    return parser


def common_markup_problems(name, parser):
    """Faults that every page of ours must avoid, embedded or extension page alike."""
    problems = []
    for element in parser.elements:
        for attr in element.attrs:
            if attr.startswith("on"):
                problems.append(f"{name}: line {element.line}: inline event handler {attr} on <{element.tag}>")
            if attr == "style":
                problems.append(f"{name}: line {element.line}: style attribute on <{element.tag}>")
    ids = [element.attrs["id"] for element in parser.elements if "id" in element.attrs]
    for duplicate in sorted({value for value in ids if ids.count(value) > 1}):
        problems.append(f"{name}: the id {duplicate} is used more than once")
    return problems


def script_problems(name, script_text, ids):
    problems = []
    for pattern, what in FORBIDDEN_SCRIPT:
        if pattern.search(script_text):
            problems.append(f"{name}: script uses {what}")
    for wanted in ID_LOOKUP.findall(script_text):
        if wanted not in ids:
            problems.append(f"{name}: script looks up the missing id {wanted}")
    return problems


def page_problems(name, text, expect):
    """All faults of one embedded page, given its text and what its table entry expects."""
    problems = []
    parser = parse(name, text, problems)
    problems.extend(common_markup_problems(name, parser))
    elements = parser.elements
    ids = {element.attrs["id"] for element in elements if "id" in element.attrs}

    charsets = [e for e in elements if e.tag == "meta" and e.attrs.get("charset", "").lower() == "utf-8"]
    if len(charsets) != 1:
        problems.append(f"{name}: needs exactly one <meta charset=\"utf-8\">")

    styles = [e for e in elements if e.tag == "style"]
    if len(styles) != 1:
        problems.append(f"{name}: has {len(styles)} style elements, needs exactly one")
    elif styles[0].attrs.get("nonce") != STYLE_NONCE:
        problems.append(f"{name}: the style element lacks nonce=\"{STYLE_NONCE}\"")
    if text.count(STYLE_NONCE) != 1:
        problems.append(f"{name}: the style nonce placeholder occurs {text.count(STYLE_NONCE)} times, needs once")

    for element in elements:
        if element.tag == "link":
            problems.append(f"{name}: line {element.line}: loads an outside resource through <link>")

    scripts = [e for e in elements if e.tag == "script"]
    for script in scripts:
        if "src" in script.attrs:
            problems.append(f"{name}: line {script.line}: external script {script.attrs['src']}")
        problems.extend(script_problems(name, script.text, ids))
    inline = [s for s in scripts if "src" not in s.attrs]
    if len(inline) != expect["scripts"]:
        problems.append(f"{name}: has {len(inline)} inline scripts, needs {expect['scripts']}")

    if expect["logo"] and "logo.png" not in text:
        problems.append(f"{name}: does not show logo.png")
    return problems


def png_problems(name, data):
    """The logo must be a 320 x 320 RGBA PNG with 8 bits per channel, not interlaced, intact."""
    problems = []
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return [f"{name}: not a PNG file"]
    offset = 8
    chunks = []
    while offset + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        (crc,) = struct.unpack(">I", data[offset + 8 + length:offset + 12 + length])
        if zlib.crc32(kind + body) != crc:
            problems.append(f"{name}: chunk {kind!r} has a bad checksum")
        chunks.append((kind, body))
        offset += 12 + length
    if not chunks or chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        return problems + [f"{name}: chunks out of order or truncated"]
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if (width, height) != (320, 320):
        problems.append(f"{name}: is {width} x {height}, needs 320 x 320")
    if depth != 8 or colour != 6:
        problems.append(f"{name}: needs 8-bit RGBA (has depth {depth}, colour type {colour})")
    if interlace != 0:
        problems.append(f"{name}: is interlaced")
    return problems


def extension_problems(folder):
    problems = []
    try:
        manifest = json.loads(read_text(folder / "manifest.json", problems))
    except (OSError, ValueError) as error:
        return [f"manifest.json: {error}"]
    if manifest.get("manifest_version") != 3:
        problems.append("manifest.json: manifest_version must be 3")
    popup = manifest.get("action", {}).get("default_popup", "")
    if popup != "popup/popup.html":
        problems.append("manifest.json: action.default_popup must be popup/popup.html")
    for entry in manifest.get("content_scripts", []):
        for script in entry.get("js", []):
            if not (folder / script).is_file():
                problems.append(f"manifest.json: content script {script} is missing")
    for command in ("_execute_action", "run_analysis", "cycle_visibility"):
        if command not in manifest.get("commands", {}):
            problems.append(f"manifest.json: the command {command} is missing")

    for path in sorted(folder.rglob("*")):
        if path.is_file() and path.suffix in {".html", ".js", ".css", ".json"}:
            read_text(path, problems)

    popup_path = folder / "popup" / "popup.html"
    if not popup_path.is_file():
        return problems + ["popup/popup.html is missing"]
    text = read_text(popup_path, problems)
    parser = parse("popup.html", text, problems)
    problems.extend(common_markup_problems("popup.html", parser))
    ids = {e.attrs["id"] for e in parser.elements if "id" in e.attrs}
    for element in parser.elements:
        reference = element.attrs.get("src") if element.tag == "script" else None
        if element.tag == "link":
            reference = element.attrs.get("href")
        if element.tag == "script" and reference is None:
            problems.append(f"popup.html: line {element.line}: inline script (extension pages allow only files)")
        if reference is not None:
            if not (popup_path.parent / reference).is_file():
                problems.append(f"popup.html: {reference} is missing")
            elif reference.endswith(".js"):
                script_text = read_text(popup_path.parent / reference, problems)
                problems.extend(script_problems(reference, script_text, ids))

    pickers = [e for e in parser.elements if e.attrs.get("id") == "visibilityModes"]
    modes = []
    if pickers:
        def collect(element):
            for child in element.children:
                if child.tag == "button" and "data-mode" in child.attrs:
                    modes.append(child.attrs["data-mode"])
                collect(child)
        collect(pickers[0])
    if modes != ["normal", "sneaky", "invisible"]:
        problems.append(f"popup.html: #visibilityModes needs buttons for normal, sneaky, invisible (has {modes})")
    return problems


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1])
        return 2
    ui = Path(argv[1])
    extension = Path(argv[2])
    problems = []
    for name, expect in PAGES.items():
        path = ui / name
        if not path.is_file():
            problems.append(f"{name}: missing")
            continue
        problems.extend(page_problems(name, read_text(path, problems), expect))
    logo = ui / "logo.png"
    problems.extend(png_problems("logo.png", logo.read_bytes()) if logo.is_file() else ["logo.png: missing"])
    problems.extend(extension_problems(extension))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
