"""Where the keyboard goes, with a window manager as on a user's desktop and on the bare display:
the extensions menu takes it at every opening, so that Escape and a click elsewhere close it, and
typed keys reach the page the program gives the focus to: the start page at start and after Home,
the toolbar after the menu closes."""

import os
import unittest

from harness import (ADDRESS_FIELD, App, LoopbackSite, click, key, toolbar_background, type_text, wait_until,
                     window_manager)
from test_pages import EXTENSIONS_BUTTON, HOME_BUTTON, grid_shown, search_for_no_site

BINARY = os.environ["OB_APP_BINARY"]
# Without a window manager the keyboard follows the window the test gave it; openbox gives it on a
# click and hands the program's window the focus through its own protocol.
WINDOW_MANAGERS = (None, "openbox")
OPENINGS = 4
SHOWN = "extensions menu: shown (normal)"
CLOSED = "extensions menu: close"
IGNORED = "extensions menu: click ignored (just closed)"
# A spot of the start page's background in the browser area, clear of its controls and the menu.
START_PAGE_BACKGROUND = (30, 200)


class FocusTest(unittest.TestCase):
    def started(self, app):
        wid = app.focus()
        wait_until(lambda: toolbar_background(wid) == "#f1f3f1", what="the light toolbar")
        wait_until(lambda: grid_shown(wid), what="the start page's grid of sites")
        return wid

    def open_menu(self, app, wid):
        """Clicks the extensions button until the menu shows once more: a click within the re-open
        guard after a close is only logged, and then the button is clicked again."""
        while True:
            shown, ignored = app.messages().count(SHOWN), app.messages().count(IGNORED)
            click(wid, *EXTENSIONS_BUTTON)
            wait_until(lambda: app.messages().count(SHOWN) > shown or app.messages().count(IGNORED) > ignored,
                       what=f"the click to be answered; the log reads {app.messages()}")
            if app.messages().count(SHOWN) > shown:
                return

    def closes_by(self, app, act, opening):
        closed = app.messages().count(CLOSED)
        act()
        wait_until(lambda: app.messages().count(CLOSED) > closed,
                   what=f"the menu to close at opening {opening}; the log reads {app.messages()}")

    def test_escape_closes_the_menu_at_every_opening_and_the_keys_go_back_to_the_toolbar(self):
        for wm in WINDOW_MANAGERS:
            with self.subTest(window_manager=wm), window_manager(wm), App(BINARY) as app:
                wid = self.started(app)
                for opening in range(1, OPENINGS + 1):
                    self.open_menu(app, wid)
                    self.closes_by(app, lambda: key("Escape"), opening)
                # The toolbar has the keyboard, at the extensions button the click focused: Enter opens
                # the menu once more (a press within the re-open guard is only logged).
                shown = app.messages().count(SHOWN)

                def reopened():
                    if app.messages().count(SHOWN) > shown:
                        return True
                    key("Return")
                    return False
                wait_until(reopened, interval=0.5, what=f"the menu opened by Enter; the log reads {app.messages()}")

    def test_a_click_elsewhere_closes_the_menu_at_every_opening(self):
        for wm in WINDOW_MANAGERS:
            with self.subTest(window_manager=wm), window_manager(wm), App(BINARY) as app:
                wid = self.started(app)
                for opening in range(1, OPENINGS + 1):
                    self.open_menu(app, wid)
                    self.closes_by(app, lambda: click(wid, *START_PAGE_BACKGROUND), opening)

    def test_typing_after_start_and_after_home_reaches_the_start_page_search(self):
        site = LoopbackSite({"/": ("text/html", "<title>loopback</title><h1>Loopback page</h1>")})
        self.addCleanup(site.close)
        for wm in WINDOW_MANAGERS:
            with self.subTest(window_manager=wm), window_manager(wm), App(BINARY) as app:
                wid = self.started(app)
                search_for_no_site(wid)
                click(wid, *ADDRESS_FIELD)
                type_text(site.url("/"))
                key("Return")
                wait_until(lambda: app.title() == "Obrinthal \u2013 127.0.0.1", what="the loopback page")
                click(wid, *HOME_BUTTON)
                wait_until(lambda: grid_shown(wid), what="the start page again")
                search_for_no_site(wid)


if __name__ == "__main__":
    unittest.main()
