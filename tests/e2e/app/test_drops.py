"""A link dragged from a web page in the browser area and dropped on the toolbar, as a user does it
with the mouse: the toolbar keeps its own page and its address field still navigates. On bare Xvfb
and under a window manager (openbox)."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import App, LoopbackSite, go_to, toolbar_background, wait_until

BINARY = os.environ["OB_APP_BINARY"]
TOOLBAR_HEIGHT = 44
# Inside the toolbar's padding, left of its first button: no text field, where the toolbar's
# background shows.
TOOLBAR_PADDING = (3, 20)
# The middle of the web page's link, in the browser area below the toolbar.
LINK = (150, TOOLBAR_HEIGHT + 50)
LIGHT_TOOLBAR = "#f1f3f1"

PAGE = ("<title>drag source</title><body style='margin:0'>"
        "<a href='/dropped' style='display:block;width:300px;height:100px;font-size:60px'>drag me</a>")


def drag(wid, start, end, steps=20):
    """Presses the left button at `start`, moves in steps to `end` and lets go (window coordinates)."""
    command = ["xdotool", "mousemove", "--window", wid, str(start[0]), str(start[1]), "mousedown", "1"]
    for step in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * step // steps
        y = start[1] + (end[1] - start[1]) * step // steps
        command += ["sleep", "0.05", "mousemove", "--window", wid, str(x), str(y)]
    command += ["sleep", "0.3", "mouseup", "1"]
    subprocess.run(command, check=True)


def go_to_titled(app, wid, address, title):
    """Enters `address` in the toolbar and waits for the window to be titled `title`."""
    go_to(wid, address, lambda: app.title() == title, lambda: f"the title {title!r}; the window reads {app.title()!r}")


class WindowManager:
    """openbox on the test's display for as long as it lives."""

    def __enter__(self):
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

        def running():
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
            return "window id" in out.stdout
        wait_until(running, what="openbox to manage the display")
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=30)


class DropOnToolbarTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="ob-e2e-drops-")
        self.site = LoopbackSite({
            "/": ("text/html", PAGE),
            "/dropped": ("text/html", "<title>dropped</title><p>dropped"),
            "/typed": ("text/html", "<title>typed</title><p>typed"),
        })

    def tearDown(self):
        self.site.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def drop_link_on_toolbar(self):
        with App(BINARY, home=self.home) as app:
            wid = app.focus()
            wait_until(lambda: toolbar_background(wid) == LIGHT_TOOLBAR, what="the light toolbar")
            go_to_titled(app, wid, self.site.url("/"), "Obrinthal \u2013 127.0.0.1")
            wait_until(lambda: self.site.requests("/"), what="the page with the link")

            drag(wid, LINK, TOOLBAR_PADDING)

            # Whatever the drop set going in the toolbar had started before the address field's
            # navigation below has ended.
            go_to_titled(app, wid, self.site.url("/typed"), "Obrinthal \u2013 127.0.0.1")
            wait_until(lambda: self.site.requests("/typed"), what="the typed address")
            self.assertEqual(self.site.requests("/dropped"), [])
            self.assertEqual(toolbar_background(wid), LIGHT_TOOLBAR)
            app.screenshot(os.path.join(self.home, "after-drop.png"))
            self.assertIsNone(app.proc.poll(), app.stderr)

    def test_a_link_dropped_on_the_toolbar_loads_nothing_on_bare_x(self):
        self.drop_link_on_toolbar()

    def test_a_link_dropped_on_the_toolbar_loads_nothing_under_a_window_manager(self):
        with WindowManager():
            self.drop_link_on_toolbar()


if __name__ == "__main__":
    unittest.main()
