"""The program in a Wayland session, as a desktop's default session runs it (tests/support/with-weston.sh):
with XWayland there it is an X11 client, so its window takes key grabs and the shortcuts work; with no
X display at all it still starts and says once that the shortcuts need one."""

import os
import time
import unittest

from harness import WAIT, App, GrabProbe, ScreenReader, key, wait_until

BINARY = os.environ["OB_APP_BINARY"]
CREATED = r"^main window created \(toolbar \+ browser views\)$"
SHORTCUTS_OFF = ("keyboard shortcuts are off: they need an X11 display (an X11 session or XWayland), "
                 "and none is reachable")
# Time for the focus watcher to act on a focus change; it looks several times a second.
SETTLE = 1.5


def refusals(app):
    return [m for m in app.messages() if m.startswith("shortcut ") and "not available" in m]


class WaylandSessionTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.environ.get("WAYLAND_DISPLAY"), "no Wayland session")
        self.assertTrue(os.environ.get("DISPLAY"), "no XWayland display")

    def test_with_xwayland_the_window_is_an_x11_client_whose_shortcuts_work(self):
        probe = GrabProbe()  # a client of XWayland's display
        self.addCleanup(probe.close)
        with App(BINARY) as app:
            app.wait_for_message(CREATED)
            # xdotool asks XWayland's display: the window is there only when the program is its client.
            app.focus()
            wait_until(lambda: probe.held("ctrl+shift+x"), what="the hotkeys to be registered on XWayland")
            key("ctrl+shift+x")
            app.wait_for_message(r"^shortcut: Activate$")
            self.assertEqual(refusals(app), [])
            self.assertNotIn(SHORTCUTS_OFF, app.messages())

    def test_without_an_x_display_it_starts_and_says_once_that_shortcuts_need_one(self):
        with App(BINARY, env={"DISPLAY": None}) as app:
            app.wait_for_message(CREATED)
            # The session gives the new window the focus, and the focus watcher acts on it.
            time.sleep(SETTLE)
            self.assertIsNone(app.proc.poll(), "the program ended: " + app.stderr)
            self.assertEqual(app.messages().count(SHORTCUTS_OFF), 1)
            self.assertEqual(refusals(app), [])


# The browser area in the 1280 x 860 window: everything below the 44-pixel toolbar.
BROWSER_AREA = (0, 44, 1280, 816)
# How often the browser area must change (the caret shown, then hidden, ...) while it is watched: a
# dozen blinks, enough that a blank frame after some of them would be seen.
BLINKS = 24


class XWaylandPaintTest(unittest.TestCase):
    """Under XWayland the views draw again each time the start page's caret blinks. A draw that came
    without a new frame of the page once showed the browser area plain white for a frame."""

    def setUp(self):
        self.assertTrue(os.environ.get("DISPLAY"), "no XWayland display")

    def test_the_browser_area_never_shows_blank_while_its_caret_blinks(self):
        reader = ScreenReader()  # XWayland has no screen image of its own: the window is read
        self.addCleanup(reader.close)
        with App(BINARY) as app:
            app.wait_for_message(CREATED)
            # The window takes the keyboard, so the start page's search field blinks its caret.
            window = int(app.focus())

            def area():
                return reader.rows(*BROWSER_AREA, window=window)

            def blank(rows):
                pixels = {line[i:i + 3] for line in rows[::8] for i in range(0, len(line), 32)}
                return len(pixels) == 1

            wait_until(lambda: not blank(area()), what="the start page painted")
            frames = changes = 0
            blanks = []
            last = None
            deadline = time.monotonic() + WAIT
            while changes < BLINKS and time.monotonic() < deadline:
                rows = area()
                frames += 1
                if blank(rows):
                    blanks.append(frames)
                frame = b"".join(rows)
                changes += last is not None and frame != last
                last = frame
            self.assertEqual(changes, BLINKS, f"the browser area changed {changes} times in {frames} frames")
            self.assertEqual(blanks, [], f"blank frames among {frames}")
            self.assertIsNone(app.proc.poll(), app.stderr)


if __name__ == "__main__":
    unittest.main()
