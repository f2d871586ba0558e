"""The pages of the real program as a user meets them: typing an address into the toolbar, picking a
theme that survives a restart, a window that is actually drawn, and keys that reach the page the
user expects without a click."""

import os
import shutil
import tempfile
import unittest

from harness import (App, LoopbackSite, click, go_to, key, pick_theme, screen_colours, toolbar_background,
                     type_text, wait_until, window_geometry)

BINARY = os.environ["OB_APP_BINARY"]
TOOLBAR_HEIGHT = 44
HOME_BUTTON = (132, TOOLBAR_HEIGHT // 2)
EXTENSIONS_BUTTON = (1256, TOOLBAR_HEIGHT // 2)
# A term that no study site matches: typed into the start page's search field, it empties the grid
# of sites below the field.
NO_SITE = "zzqxv"


def site_grid_colours(wid):
    """How many colours the lower part of the start page shows: hundreds while the grid of sites is
    there, a few once a search has emptied it."""
    x, y, width, _ = window_geometry(wid)
    return len(screen_colours(x, y + 600, width, 250))


def saved_in_profiles(home, text):
    """Whether a file of the program's web profiles holds `text` as the engine's page storage writes
    it (UTF-16): a choice a page has saved is on disk then, and survives the program's end."""
    wanted = text.encode("utf-16-le")
    for root, _, files in os.walk(os.path.join(home, ".local", "share")):
        for name in files:
            try:
                with open(os.path.join(root, name), "rb") as f:
                    if wanted in f.read():
                        return True
            except OSError:
                continue
    return False


def grid_shown(wid):
    return site_grid_colours(wid) > 50


def search_for_no_site(wid):
    """Types a term that no site matches and waits until the start page has emptied its grid."""
    type_text(NO_SITE)
    wait_until(lambda: site_grid_colours(wid) < 10,
               what=f"the search to empty the grid; it shows {site_grid_colours(wid)} colours")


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
            go_to(wid, self.site.url("/"), lambda: app.title() == "Obrinthal \u2013 127.0.0.1",
                  lambda: f"the loopback title; the window reads {app.title()!r}")
            self.assertIsNone(app.proc.poll(), app.stderr)

    def test_a_picked_theme_is_still_picked_after_a_restart(self):
        with App(BINARY, home=self.home) as app:
            wid = app.focus()
            light = wait_until(lambda: toolbar_background(wid) if toolbar_background(wid) == "#f1f3f1" else None,
                               what="the light toolbar")
            pick_theme(wid, "n", "#272c36")  # the one theme whose name starts with N
            self.assertNotEqual(light, "#272c36")
            # The test ends the program at once, as a signal would: only what is on disk by then counts.
            wait_until(lambda: saved_in_profiles(self.home, "nord"), what="the choice saved by the toolbar page")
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


class KeyboardFocusTest(unittest.TestCase):
    def start(self, app):
        wid = app.focus()
        wait_until(lambda: toolbar_background(wid) == "#f1f3f1", what="the light toolbar")
        wait_until(lambda: grid_shown(wid), what="the start page's grid of sites")
        return wid

    def test_typing_after_start_reaches_the_start_page_search(self):
        with App(BINARY) as app:
            search_for_no_site(self.start(app))

    def test_keys_after_the_extensions_menu_closes_reach_the_toolbar_that_opened_it(self):
        with App(BINARY) as app:
            wid = self.start(app)
            click(wid, *EXTENSIONS_BUTTON)
            app.wait_for_message(r"^extensions menu: shown \(normal\)$")
            key("Escape")
            app.wait_for_message(r"^extensions menu: close$")

            # The toolbar has the keyboard again, its extensions button focused by the click: Enter
            # opens the menu once more (a press within the re-open guard is only logged).
            def reopened():
                if app.messages().count("extensions menu: shown (normal)") == 2:
                    return True
                key("Return")
                return False
            wait_until(reopened, interval=0.5, what=f"the menu opened by Enter; the log reads {app.messages()}")


if __name__ == "__main__":
    unittest.main()
