"""The pages of the real program as a user meets them: typing an address into the toolbar, picking a
theme that survives a restart, and a window that is actually drawn."""

import os
import shutil
import tempfile
import unittest

from harness import (App, LoopbackSite, click, key, screen_colours, toolbar_background, type_text, wait_until,
                     window_geometry)

BINARY = os.environ["OB_APP_BINARY"]
TOOLBAR_HEIGHT = 44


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
            x, y, width, height = window_geometry(wid)
            # The start page: logo, heading, search box and tiles in many colours.
            wait_until(lambda: len(screen_colours(x, y, width, height)) > 50,
                       what="a drawn window with many colours")
            # The toolbar row holds buttons, a field and a selector, not one flat colour.
            wait_until(lambda: len(screen_colours(x, y + TOOLBAR_HEIGHT // 2, width, 1)) > 3,
                       what="a toolbar with its controls drawn")


if __name__ == "__main__":
    unittest.main()
