"""The side panel of the real program shows the bundled extension's popup: opened with the toolbar's
logo button, its mode picker switches the extension's display mode, and the toolbar follows by
hiding the logo button. The panel slides in and out in frames that the screen shows."""

import contextlib
import os
import subprocess
import threading
import time
import unittest

from harness import (App, ScreenRow, click, pick_theme, toolbar_background, wait_until, window_geometry,
                     window_pixels)

BINARY = os.environ["OB_APP_BINARY"]

# Places in the 1280 x 860 window. The toolbar is the top 44 pixels and ends at its right with 32-pixel
# buttons 4 pixels apart: the logo button, the extensions button and, while the panel is open, the
# button that closes it. The open panel is 380 pixels wide at the right edge below the toolbar, with
# the popup's mode picker (Standard, Minimal, Phantom) near its top.
LOGO_PANEL_CLOSED = (1220, 22)
LOGO_PANEL_OPEN = (1184, 22)
PHANTOM = (1202, 148)
WINDOW_WIDTH = 1280
PANEL_IN = WINDOW_WIDTH - 380
# Near the window's bottom the popup shows only its dark background, and the start page beneath
# only light colours.
SLIDE_ROW = 850
POPUP_BACKGROUND = (0x1B, 0x1B, 0x1B)
# The start page's background in the nord theme, a dark one.
NORD_BACKGROUND = (0x2E, 0x34, 0x40)
# The start page centres its logo, a green ring, in the browser area; this row crosses the ring.
LOGO_ROW = 185


def differing_pixels(a, b):
    return sum(p != q for p, q in zip(a, b))


class PanelTest(unittest.TestCase):
    def tooltip(self, wid, place):
        """The tooltip the toolbar shows for what lies at `place`: the pixels of the area below the
        pointer, once it holds more than one colour. The pointer moves a little so the page notices
        it."""
        x, y = place
        step = [0]

        def shown():
            step[0] += 1
            subprocess.run(["xdotool", "mousemove", "--window", wid, str(x + step[0] % 2), str(y)], check=True)
            pixels = window_pixels(wid, x - 120, 44, 240, 60)
            return pixels if len(set(pixels)) > 1 else None
        return wait_until(shown, interval=1.0, what=f"a tooltip at {place}")

    def test_the_popup_switches_to_phantom_and_the_logo_button_hides(self):
        with App(BINARY) as app:
            app.wait_for_message(r"^main window created \(toolbar \+ browser views\)$")
            wid = app.focus()
            # The logo button's tooltip shows once the toolbar page is up.
            logo_tip = self.tooltip(wid, LOGO_PANEL_CLOSED)
            click(wid, *LOGO_PANEL_CLOSED)

            # Choosing the mode again changes nothing, so the click is repeated until the panel has
            # slid in and its popup took it.
            def mode_switched():
                if "extension mode: invisible" in app.messages():
                    return True
                click(wid, *PHANTOM)
                return False
            wait_until(mode_switched, interval=2.0, what="the switch to Phantom in the panel's popup")

            # The logo button has gone from the toolbar: at its place there is another control with
            # another tooltip.
            subprocess.run(["xdotool", "mousemove", "--window", wid, "640", "400"], check=True)
            wait_until(lambda: differing_pixels(logo_tip, self.tooltip(wid, LOGO_PANEL_OPEN)) > 50,
                       interval=1.0, what="another control at the logo button's place")
            self.assertIsNone(app.proc.poll(), "the program ended: " + app.stderr)


def panel_left(row):
    """Where the popup's dark background begins, reaching the window's right edge; the window's
    width when none shows."""
    x = len(row)
    while x > 0 and row[x - 1] == POPUP_BACKGROUND:
        x -= 1
    return x


def logo_centre(row):
    """The middle of the start page's green logo ring left of the open panel, or None."""
    green = [x for x, (r, g, b) in enumerate(row.pixels()[:PANEL_IN]) if g > r + 40 and g > b + 20]
    return sum(green) / len(green) if green else None


def slide_frames(row, start, end, begin):
    """Runs `begin`, which makes the panel slide, and meanwhile reads the row as fast as the screen
    allows until the panel rests at `end`: the rows read while the panel stood strictly between
    `start` and `end`, in the order seen. Reading starts before `begin` runs, so a slow start of the
    clicking tool never hides the first frames."""
    assert panel_left(row.pixels()) == start
    seen = []
    starter = threading.Thread(target=begin)
    starter.start()
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            pixels = row.pixels()
            x = panel_left(pixels)
            if x == end:
                return seen
            if min(start, end) < x < max(start, end):
                seen.append(pixels)
        raise AssertionError(f"the panel never came to rest at {end}; it was seen at {places(seen)}")
    finally:
        starter.join()


def places(frames):
    """The panel's places in the frames, each once, in the order seen."""
    out = []
    for x in map(panel_left, frames):
        if not out or out[-1] != x:
            out.append(x)
    return out


def slide_positions(row, start, end, begin):
    return places(slide_frames(row, start, end, begin))


class SlideTest(unittest.TestCase):
    @contextlib.contextmanager
    def program(self):
        """The program, focused, with its light toolbar up: its window and the screen rows that the
        panel's edge and the start page's logo cross."""
        with App(BINARY) as app:
            app.wait_for_message(r"^main window created \(toolbar \+ browser views\)$")
            wid = app.focus()
            left, top, _, _ = window_geometry(wid)
            row = ScreenRow(left, top + SLIDE_ROW, WINDOW_WIDTH)
            logo = ScreenRow(left, top + LOGO_ROW, WINDOW_WIDTH)
            try:
                wait_until(lambda: toolbar_background(wid) == "#f1f3f1", what="the light toolbar")
                yield wid, row, logo
            finally:
                row.close()
                logo.close()
            self.assertIsNone(app.proc.poll(), app.stderr)

    def test_the_first_open_slides_in_the_popup_already_painted(self):
        with self.program() as (wid, row, logo):
            # As a user would, the start page is seen before the panel is opened. The popup
            # meanwhile paints out of sight.
            wait_until(lambda: logo_centre(logo) is not None, what="the start page's logo")
            opening = slide_positions(row, WINDOW_WIDTH, PANEL_IN, lambda: click(wid, *LOGO_PANEL_CLOSED))
        # The popup's background shows at the panel's edge on its way in. A panel whose page the
        # engine had not painted yet slid in blank and showed the popup only after the slide.
        self.assertGreaterEqual(len(opening), 1, "the first open showed the popup only once the panel was in")

    def test_the_close_slides_as_visibly_as_the_open(self):
        with self.program() as (wid, row, logo):
            # The slides are watched from the second open on; the first is the test above.
            click(wid, *LOGO_PANEL_CLOSED)
            wait_until(lambda: panel_left(row.pixels()) == PANEL_IN, what="the popup fully in")
            click(wid, *LOGO_PANEL_OPEN)
            wait_until(lambda: panel_left(row.pixels()) == WINDOW_WIDTH, what="the panel gone")

            opening = slide_positions(row, WINDOW_WIDTH, PANEL_IN, lambda: click(wid, *LOGO_PANEL_CLOSED))
            # As the user would, the page beside the open panel is looked at before the panel
            # closes: the start page has been drawn again at the narrowed width.
            wait_until(lambda: abs((logo_centre(logo) or 0) - PANEL_IN / 2) < 20,
                       what=f"the start page narrowed beside the panel; its logo is at {logo_centre(logo)}")
            closing = slide_positions(row, PANEL_IN, WINDOW_WIDTH, lambda: click(wid, *LOGO_PANEL_OPEN))
        # Frames in between show the panel on its way, each further than the one before. While
        # the widened browser area waited for its page's frame at the new width, the close used
        # to show the panel standing still and then gone.
        for name, seen in (("open", opening), ("close", closing)):
            self.assertGreaterEqual(len(seen), 3, f"the {name} showed the panel only at {seen}")
            self.assertEqual(seen, sorted(seen, reverse=name == "open"), name)

    def test_the_page_not_white_shows_behind_a_closing_panel(self):
        with self.program() as (wid, row, _):
            pick_theme(wid, "n", "#272c36")
            # The start page takes the dark theme too, up to the window's right edge.
            wait_until(lambda: row.pixels()[WINDOW_WIDTH - 1] == NORD_BACKGROUND,
                       what=f"the start page in the dark theme; it shows {row.pixels()[WINDOW_WIDTH - 1]}")
            # On a busy machine a whole close can pass between two readings of the row, so the panel
            # is opened and closed until a close has been seen on its way.
            closing = []

            def close_seen():
                click(wid, *LOGO_PANEL_CLOSED)
                wait_until(lambda: panel_left(row.pixels()) == PANEL_IN, what="the popup fully in")
                closing.extend(slide_frames(row, PANEL_IN, WINDOW_WIDTH, lambda: click(wid, *LOGO_PANEL_OPEN)))
                return closing
            wait_until(close_seen, what="a close seen on its way")
        # Between the browser area's old edge and the sliding panel lies the strip that the close
        # uncovers, which the page fills only once its frame at the new width comes. Until then it
        # showed white, bright beside a dark page.
        strips = [set(pixels[PANEL_IN:panel_left(pixels)]) for pixels in closing]
        self.assertEqual([colours for colours in strips if colours != {NORD_BACKGROUND}], [],
                         f"the strip behind the closing panel at {places(closing)}")

if __name__ == "__main__":
    unittest.main()
