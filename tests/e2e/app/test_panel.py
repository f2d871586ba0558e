"""The side panel of the real program shows the bundled extension's popup: opened with the toolbar's
logo button, its mode picker switches the extension's display mode, and the toolbar follows by
hiding the logo button."""

import os
import subprocess
import unittest

from harness import App, click, wait_until, window_pixels

BINARY = os.environ["OB_APP_BINARY"]

# Places in the 1280 x 860 window. The toolbar is the top 44 pixels and ends at its right with 32-pixel
# buttons 4 pixels apart: the logo button, the extensions button and, while the panel is open, the
# button that closes it. The open panel is 380 pixels wide at the right edge below the toolbar, with
# the popup's mode picker (Standard, Minimal, Phantom) near its top.
LOGO_PANEL_CLOSED = (1220, 22)
LOGO_PANEL_OPEN = (1184, 22)
PHANTOM = (1202, 148)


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


if __name__ == "__main__":
    unittest.main()
