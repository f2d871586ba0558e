"""The program in a Wayland session, as a desktop's default session runs it (tests/support/with-weston.sh):
with XWayland there it is an X11 client, so its window takes key grabs and the shortcuts work; with no
X display at all it still starts, says once that the shortcuts need one, and paints its window as a
Wayland client."""

import os
import subprocess
import time
import unittest

from harness import App, GrabProbe, key, wait_until

BINARY = os.environ["OB_APP_BINARY"]
CREATED = r"^main window created \(toolbar \+ browser views\)$"
SHORTCUTS_OFF = ("keyboard shortcuts are off: they need an X11 display (an X11 session or XWayland), "
                 "and none is reachable")
# Time for the focus watcher to act on a focus change; it looks several times a second.
SETTLE = 1.5


# Weston's output, 1600 x 1000, as the X display it runs on shows it from its top left corner.
OUTPUT_SIZE = (1600, 1000)
# The toolbar's background in the default theme. It covers some 40 % of the toolbar's 1280 x 44
# pixels around the address field and the buttons; an unpainted window shows none of it.
TOOLBAR_BACKGROUND = (0xF1, 0xF3, 0xF1)
TOOLBAR_PAINTED = 1280 * 44 // 4


def session_pixels():
    """Weston's output as the session shows it, row by row, as (r, g, b) tuples."""
    width, height = OUTPUT_SIZE
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+0+0", "+repage", "-depth", "8",
                          "rgb:-"], capture_output=True, check=True,
                         env=dict(os.environ, DISPLAY=os.environ["WESTON_OUTPUT_DISPLAY"])).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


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

    def test_without_an_x_display_the_window_paints_its_toolbar(self):
        with App(BINARY, env={"DISPLAY": None}) as app:
            app.wait_for_message(CREATED)
            # The window's place on the output is the compositor's choice, so the whole output is read.
            wait_until(lambda: session_pixels().count(TOOLBAR_BACKGROUND) >= TOOLBAR_PAINTED, interval=1.0,
                       what="the toolbar on the session's screen")
            self.assertIsNone(app.proc.poll(), "the program ended: " + app.stderr)


if __name__ == "__main__":
    unittest.main()
