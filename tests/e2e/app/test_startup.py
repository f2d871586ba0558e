"""Start-up of the real program: its log lines, its window as the desktop sees it, its first frames, and
a start without its extensions."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import App, ScreenReader, WAIT, toolbar_background, wait_until, window_geometry

BINARY = os.environ["OB_APP_BINARY"]


class StartupTest(unittest.TestCase):
    def test_starts_logs_its_two_setup_lines_and_shows_the_window(self):
        with App(BINARY) as app:
            created = app.wait_for_message(r"^main window created \(toolbar \+ browser views\)$")
            messages = app.messages()
            first = next(m for m in messages if m.startswith("extensions path: "))
            self.assertLess(messages.index(first), messages.index(created))
            self.assertEqual(first, "extensions path: " + os.path.join(os.path.dirname(BINARY), "extensions"))
            self.assertTrue(app.title().startswith("Obrinthal"))
            self.assertIsNone(app.proc.poll(), "the program ended: " + app.stderr)

    def test_the_window_carries_the_identifier_as_its_class_and_the_icon_at_every_size(self):
        with App(BINARY) as app:
            wid = app.window_id()
            wm_class = subprocess.run(["xprop", "-id", wid, "WM_CLASS"], capture_output=True, text=True,
                                      check=True).stdout
            self.assertEqual(wm_class.strip(), 'WM_CLASS(STRING) = "app.obrinthal.desktop", "app.obrinthal.desktop"')
            # The icons take some 360 kB; xprop reads less than that unless told.
            icons = subprocess.run(["xprop", "-len", "1000000", "-id", wid, "_NET_WM_ICON"], capture_output=True,
                                   text=True, check=True).stdout
            sizes = sorted((int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", icons))
            self.assertEqual(sizes, [(n, n) for n in (16, 24, 32, 48, 64, 128, 256)])

    def test_from_the_moment_it_maps_the_window_never_shows_black(self):
        reader = ScreenReader()
        self.addCleanup(reader.close)
        with App(BINARY) as app:
            wid = app.window_id(interval=0.005)
            x, y, width, height = window_geometry(wid)
            frames = []
            unchanged = 0

            def settled():
                # Every 8th pixel of every 8th row is enough for a region; the toolbar's theme and a
                # frame that stays the same for a while mean the pages have painted.
                nonlocal unchanged
                frame = reader.sample(x, y, width, height, 8)
                unchanged = unchanged + 1 if frames and frame == frames[-1][1] else 0
                frames.append((black_share(frame), frame))
                return unchanged >= 20 and toolbar_background(wid) == "#f1f3f1"

            wait_until(settled, interval=0.01, what="the window's pages to paint")
            worst = max(share for share, _ in frames)
            self.assertLess(worst, 0.02, f"a frame was {worst:.0%} black ({len(frames)} frames read)")

    def test_without_an_extensions_folder_setup_fails_with_status_101(self):
        lonely = tempfile.mkdtemp(prefix="ob-e2e-noext-")
        try:
            binary = shutil.copy(BINARY, os.path.join(lonely, "obrinthal-desktop"))
            with App(binary) as app:
                self.assertEqual(app.wait_exit(WAIT), 101)
                messages = app.messages()
                self.assertEqual(messages[0], "extensions path: " + os.path.join(lonely, "extensions"))
                self.assertNotIn("main window created (toolbar + browser views)", messages)
                self.assertIn("extensions", app.stderr)
        finally:
            shutil.rmtree(lonely, ignore_errors=True)


def black_share(pixels):
    """The share of black pixels; the toolbar's icons and text are dark grey, never black."""
    return sum(1 for p in pixels if max(p) <= 8) / len(pixels)


if __name__ == "__main__":
    unittest.main()
