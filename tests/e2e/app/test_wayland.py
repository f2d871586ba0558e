"""The program in a Wayland session, as a desktop's default session runs it (tests/support/with-weston.sh):
with XWayland there it is an X11 client, so its window takes key grabs and the shortcuts work; with no
X display at all it still starts, says once that the shortcuts need one, and paints its window as a
Wayland client."""

import os
import subprocess
import time
import unittest

from harness import WAIT, App, GrabProbe, ScreenReader, key, wait_until

BINARY = os.environ["OB_APP_BINARY"]
CREATED = r"^main window created \(toolbar \+ browser views\)$"
SHORTCUTS_OFF = ("keyboard shortcuts are off: they need an X11 display (an X11 session or XWayland), "
                 "and none is reachable")
# Time for the focus watcher to act on a focus change; it looks several times a second.
SETTLE = 1.5


# Weston's output, 1600 x 1000, as the X display it runs on shows it from its top left corner; that
# display's pointer is the session's. The display is 1920 x 1080, so its pointer can leave the output.
OUTPUT_SIZE = (1600, 1000)
BESIDE_OUTPUT = (1900, 1060)
# The toolbar's background in the default theme. It covers some 40 % of the toolbar's 1280 x 44
# pixels around the address field and the buttons, from the window's top left corner on; an
# unpainted window shows none of it.
TOOLBAR_BACKGROUND = (0xF1, 0xF3, 0xF1)
TOOLBAR_PAINTED = 1280 * 44 // 4
# In the 1280 x 860 window: the toolbar's logo button opens the side panel, which slides in over the
# browser area's right 380 pixels; near the window's bottom it shows only its dark background. The
# toolbar's right 72 pixels hold the logo and extensions buttons, which move left to make room for
# another while the panel is open.
LOGO = (1220, 22)
TOOLBAR_BUTTONS = (1280 - 72, 1280)
AWAY = (200, 400)
PANEL_ROW = 850
PANEL = (1280 - 380, 1280)
POPUP_BACKGROUND = (0x1B, 0x1B, 0x1B)


def on_output(command):
    return subprocess.run(command, capture_output=True, check=True,
                          env=dict(os.environ, DISPLAY=os.environ["WESTON_OUTPUT_DISPLAY"])).stdout


def point_at(x, y, *then):
    """Puts the session's pointer at (x, y) on the output, then runs xdotool's further commands `then`.
    Weston's X11 backend takes the output's pointer where the X pointer enters its window, but within
    the window it moves it only by the X pointer's steps, and stops it at the output's edges; once
    stopped there the two pointers part for good, and clicks land off their mark. So the X pointer
    leaves the window first, and enters it again at (x, y)."""
    on_output(["xdotool", "mousemove", *map(str, BESIDE_OUTPUT), "mousemove", str(x), str(y), *then])


def session_pixels():
    """Weston's output as the session shows it, row by row, as (r, g, b) tuples."""
    width, height = OUTPUT_SIZE
    raw = on_output(["import", "-window", "root", "-crop", f"{width}x{height}+0+0", "+repage", "-depth", "8", "rgb:-"])
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def painted_window():
    """The window's top left corner on the output once its toolbar shows, else None. The window's
    place is the compositor's choice, so the whole output is read."""
    width, _ = OUTPUT_SIZE
    places = [divmod(i, width) for i, pixel in enumerate(session_pixels()) if pixel == TOOLBAR_BACKGROUND]
    if len(places) < TOOLBAR_PAINTED:
        return None
    return min(x for _, x in places), min(y for y, _ in places)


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

    def test_without_an_x_display_the_window_paints_and_the_panel_slides_in_over_the_browser_area(self):
        with App(BINARY, env={"DISPLAY": None}) as app:
            app.wait_for_message(CREATED)
            # A cold start of the engine as a Wayland client on a loaded machine is slow to paint.
            left, top = wait_until(painted_window, timeout=2 * WAIT, interval=1.0,
                                   what="the toolbar on the session's screen")
            width, _ = OUTPUT_SIZE

            def buttons(pixels):
                starts = [(top + y) * width + left for y in range(44)]
                return [pixels[at + TOOLBAR_BUTTONS[0]:at + TOOLBAR_BUTTONS[1]] for at in starts]

            # The pointer is first brought over the window away from the toolbar, where a click
            # taken early is harmless and no hover changes the buttons.
            point_at(left + AWAY[0], top + AWAY[1])
            closed = buttons(session_pixels())

            # The panel is the later view: where it lies, it shows above the browser area. The click
            # is repeated until the toolbar page has taken it, which shows in its buttons; the pointer
            # then leaves the toolbar, so that no hover or tooltip changes them. Once the panel is
            # open its page may take a while to paint.
            def panel_shown():
                pixels = session_pixels()
                if buttons(pixels) == closed:
                    point_at(left + LOGO[0], top + LOGO[1], "sleep", "0.2", "click", "1",
                             "mousemove", str(left + AWAY[0]), str(top + AWAY[1]))
                row = (top + PANEL_ROW) * width + left
                return pixels[row + PANEL[0]:row + PANEL[1]].count(POPUP_BACKGROUND) == PANEL[1] - PANEL[0]
            wait_until(panel_shown, timeout=2 * WAIT, interval=5.0, what="the side panel over the browser area")
            self.assertIsNone(app.proc.poll(), "the program ended: " + app.stderr)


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
