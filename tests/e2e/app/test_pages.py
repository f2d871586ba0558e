"""The pages of the real program as a user meets them: typing an address into the toolbar, picking a
theme that survives a restart, and a window that is actually drawn."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import App, LoopbackSite, click, key, type_text, wait_until

BINARY = os.environ["OB_APP_BINARY"]
TOOLBAR_HEIGHT = 44


def window_origin(wid):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True, text=True,
                         check=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def colours(x, y, width, height):
    """The distinct colours of a screen rectangle, as ImageMagick names them."""
    out = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-depth", "8", "txt:-"], capture_output=True, text=True, check=True).stdout
    found = set()
    for line in out.splitlines()[1:]:
        parts = line.split()
        if len(parts) >= 3:
            found.add(parts[2])
    return found


def toolbar_background(wid):
    x, y, _, _ = window_origin(wid)
    # Left of the first button, inside the toolbar's padding.
    (colour,) = colours(x + 3, y + 20, 1, 1)
    return colour.lower()


class PagesTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="ob-e2e-pages-")
        self.site = LoopbackSite({"/": ("text/html", "<title>loopback</title><h1>Loopback page</h1>")})

    def tearDown(self):
        self.site.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def test_an_address_typed_into_the_toolbar_opens_and_names_the_window(self):
        with App(BINARY, home=self.home) as app:
            wid = app.focus()
            # The toolbar page is ready once it has painted its light theme.
            wait_until(lambda: toolbar_background(wid) == "#f1f3f1", what="the light toolbar")
            click(wid, 400, TOOLBAR_HEIGHT // 2)
            key("ctrl+a")
            type_text(self.site.url("/"))
            key("Return")
            wait_until(lambda: app.title() == "Obrinthal \u2013 127.0.0.1",
                       what=f"the loopback title; the window reads {app.title()!r}")
            self.assertIsNone(app.proc.poll(), app.stderr)

    def test_a_picked_theme_is_still_picked_after_a_restart(self):
        with App(BINARY, home=self.home) as app:
            wid = app.focus()
            light = wait_until(lambda: toolbar_background(wid) if toolbar_background(wid) == "#f1f3f1" else None,
                               what="the light toolbar")
            click(wid, 400, TOOLBAR_HEIGHT // 2)
            key("Tab")  # from the address field to the theme selector
            key("n")    # the one theme whose name starts with N
            wait_until(lambda: toolbar_background(wid) == "#272c36",
                       what=f"the nord toolbar; it is {toolbar_background(wid)}")
            self.assertNotEqual(light, "#272c36")
        with App(BINARY, home=self.home) as app:
            wid = app.focus()
            wait_until(lambda: toolbar_background(wid) == "#272c36",
                       what=f"the nord toolbar after the restart; it is {toolbar_background(wid)}")

    def test_the_window_is_drawn(self):
        with App(BINARY, home=self.home) as app:
            wid = app.focus()
            x, y, width, height = window_origin(wid)
            # The start page: logo, heading, search box and tiles in many colours.
            wait_until(lambda: len(colours(x, y, width, height)) > 50,
                       what="a drawn window with many colours")
            # The toolbar row holds buttons, a field and a selector, not one flat colour.
            wait_until(lambda: len(colours(x, y + TOOLBAR_HEIGHT // 2, width, 1)) > 3,
                       what="a toolbar with its controls drawn")


if __name__ == "__main__":
    unittest.main()
