#!/usr/bin/env python3
"""The page checker must flag each fault it exists for, and pass a sound page."""

import struct
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import check_pages  # noqa: E402

SOUND_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>t</title>
<style nonce="__OB_STYLE_NONCE__">p { margin: 0; }</style>
</head>
<body>
<p id="msg">text</p><img src="logo.png" alt="">
<svg viewBox="0 0 24 24"><path d="M0 0h1"/></svg>
<script>
document.getElementById("msg").textContent = "ok";
</script>
</body>
</html>
"""

EXPECT = {"scripts": 1, "logo": True}


def problems_after(old, new):
    page = SOUND_PAGE.replace(old, new, 1)
    assert page != SOUND_PAGE, old
    return check_pages.page_problems("page.html", page, EXPECT)


def png(width=320, height=320, depth=8, colour=6, interlace=0, corrupt=False):
    def chunk(kind, body):
        crc = zlib.crc32(kind + body) ^ (1 if corrupt and kind == b"IDAT" else 0)
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", b"\0") + chunk(b"IEND", b"")


class PageChecks(unittest.TestCase):
    def test_sound_page_passes(self):
        self.assertEqual(check_pages.page_problems("page.html", SOUND_PAGE, EXPECT), [])

    def test_each_fault_is_flagged(self):
        cases = [
            ("inline handler", "<p id=\"msg\">", "<p id=\"msg\" onclick=\"x()\">", "inline event handler"),
            ("style attribute", "<p id=\"msg\">", "<p id=\"msg\" style=\"color:red\">", "style attribute"),
            ("second style", "</head>", "<style nonce=\"x\"></style></head>", "2 style elements"),
            ("nonce missing", " nonce=\"__OB_STYLE_NONCE__\"", "", "lacks nonce"),
            ("nonce elsewhere too", "<title>t</title>", "<title>__OB_STYLE_NONCE__</title>", "occurs 2 times"),
            ("no charset", "<meta charset=\"utf-8\">", "", "meta charset"),
            ("external script", "<script>", "<script src=\"x.js\">", "external script"),
            ("external style sheet", "</head>", "<link rel=\"stylesheet\" href=\"a.css\"></head>", "<link>"),
            ("unclosed element", "<p id=\"msg\">text</p>", "<p id=\"msg\">text", "closes"),
            ("stray end tag", "</body>", "</div></body>", "</div> closes"),
            ("eval", "\"ok\";", "eval(\"1\");", "eval"),
            ("new Function", "\"ok\";", "new Function(\"a\");", "new Function"),
            ("timer with text", "\"ok\";", "setTimeout(\"go()\", 5);", "timer with a string"),
            ("markup from text", ".textContent = \"ok\"", ".innerHTML = \"ok\"", "markup assignment"),
            ("missing id", "getElementById(\"msg\")", "getElementById(\"mgs\")", "missing id mgs"),
            ("duplicate id", "<img src", "<i id=\"msg\"></i><img src", "more than once"),
            ("no logo", "logo.png", "mark.png", "logo.png"),
        ]
        for label, old, new, expected in cases:
            with self.subTest(label):
                problems = problems_after(old, new)
                self.assertTrue(any(expected in problem for problem in problems), problems)

    def test_script_count_follows_the_table(self):
        problems = check_pages.page_problems("page.html", SOUND_PAGE, {"scripts": 2, "logo": True})
        self.assertTrue(any("1 inline scripts, needs 2" in problem for problem in problems), problems)

    def test_carriage_return_is_flagged(self):
        problems = []
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "page.html"
            path.write_bytes(SOUND_PAGE.replace("\n", "\r\n").encode())
            check_pages.read_text(path, problems)
        self.assertTrue(any("carriage return" in problem for problem in problems), problems)


class LogoChecks(unittest.TestCase):
    def test_formats(self):
        cases = [
            ("sound", png(), None),
            ("wrong size", png(width=256), "needs 320 x 320"),
            ("no alpha", png(colour=2), "8-bit RGBA"),
            ("16-bit", png(depth=16), "8-bit RGBA"),
            ("interlaced", png(interlace=1), "interlaced"),
            ("damaged", png(corrupt=True), "bad checksum"),
            ("truncated", png()[:-12], "truncated"),
            ("not a png", b"GIF89a", "not a PNG"),
        ]
        for label, data, expected in cases:
            with self.subTest(label):
                problems = check_pages.png_problems("logo.png", data)
                if expected is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(expected in problem for problem in problems), problems)


if __name__ == "__main__":
    unittest.main()
