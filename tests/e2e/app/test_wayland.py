"""The program in a Wayland session, as a desktop's default session runs it (tests/support/with-weston.sh):
with XWayland there it is an X11 client, so its window takes key grabs and the shortcuts work; with no
X display at all it still starts and says once that the shortcuts need one."""

import os
import time
import unittest

from harness import App, GrabProbe, key, wait_until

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


if __name__ == "__main__":
    unittest.main()
