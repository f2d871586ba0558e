"""A page in the browser area whose script never yields keeps its web process busy for good. The user
still leaves it: a typed address, Home, Reload and Back each end that process and are carried out,
and the toolbar, in a process of its own, keeps answering."""

import os
import unittest

from harness import (WAIT, App, LoopbackSite, click, enter_address, go_to, key, toolbar_background, wait_until,
                     window_colour)

BINARY = os.environ["OB_APP_BINARY"]
TOOLBAR_HEIGHT = 44
ADDRESS_FIELD = (400, TOOLBAR_HEIGHT // 2)
HOME_BUTTON = (132, TOOLBAR_HEIGHT // 2)
PAGE_POINT = (640, 450)  # in the middle of the browser area
RED, BLUE, GREEN = "#ff0000", "#0000ff", "#00ff00"


def coloured_page(colour):
    return ("text/html", f'<!doctype html><html style="height:100%;background:{colour}"><title>page</title></html>')


# Its synchronous request is the last thing the page does before its script takes the process for
# good: once the server has seen it, the page no longer answers.
SPINNING = ("text/html", f"""<!doctype html><html style="height:100%;background:{RED}"><title>spinning</title>
<script>
setTimeout(() => {{
  const request = new XMLHttpRequest();
  request.open('GET', '/spinning?' + Math.random(), false);
  request.send();
  for (;;) {{}}
}}, 500);
</script></html>""")


class HungPageTest(unittest.TestCase):
    def page_colour(self):
        return window_colour(self.wid, *PAGE_POINT)

    def open(self, path):
        """Enters the address of the site's `path` in the toolbar, until the site is asked for it."""
        before = len(self.site.requests(path))
        go_to(self.wid, self.site.url(path), lambda: len(self.site.requests(path)) > before,
              lambda: f"a request for {path}")

    def type_address(self, address):
        """Enters `address` in the toolbar once: while the page hangs, its arrival is what the test
        looks for."""
        enter_address(self.wid, address)

    def toolbar_key(self, combo):
        click(self.wid, *ADDRESS_FIELD)
        key(combo)

    def notice_hang(self, app):
        """Clicks the page and presses a key in it, input the engine times (a mere pointer move is
        not), until it says the page's process does not answer."""
        def noticed():
            if "view browser: web process not responding" in app.messages():
                return True
            click(self.wid, *PAGE_POINT)
            key("Down")
            return False
        wait_until(noticed, timeout=2 * WAIT, interval=2, what=f"the hang noticed; the log reads {app.messages()}")

    def test_each_request_to_leave_a_hung_page_ends_its_process_and_is_carried_out(self):
        other = lambda: f"http://localhost:{self.site.port}/other.html"  # noqa: E731
        shows_other = lambda: self.page_colour() == GREEN and self.site.requests("/other.html")  # noqa: E731
        cases = [
            # name, whether the engine has found the process unresponsive before the request, the
            # request, what the log line says it ended the process to do, what shows once it is done
            ("an address of another site, once the hang is known", True, lambda: self.type_address(other()),
             "go to localhost", shows_other),
            ("an address, while the hang is still unnoticed", False, lambda: self.type_address(other()),
             "go to localhost", shows_other),
            ("Home", False, lambda: click(self.wid, *HOME_BUTTON), "go to app",
             lambda: self.page_colour() not in (RED, BLUE, GREEN)),
            ("Reload by its key", False, lambda: self.toolbar_key("F5"), "reload",
             lambda: len(self.site.requests("/spinning")) > self.spun),
            ("Back by its key", False, lambda: self.toolbar_key("alt+Left"), "go back",
             lambda: self.page_colour() == BLUE),
        ]
        self.site = LoopbackSite({"/first.html": coloured_page(BLUE), "/other.html": coloured_page(GREEN),
                                  "/spin.html": SPINNING})
        self.addCleanup(self.site.close)
        # One run for every case: each page that takes the process over comes after the process
        # that the case before ended, so a process started afresh is ended as well.
        with App(BINARY) as app:
            self.wid = app.focus()
            wait_until(lambda: toolbar_background(self.wid) == "#f1f3f1", what="the light toolbar")
            for name, noticed_first, request, named, shown in cases:
                with self.subTest(name):
                    line = f"view browser: web process not responding, ended to {named}"
                    ended_before = app.messages().count(line)
                    self.open("/first.html")
                    wait_until(lambda: self.page_colour() == BLUE, what="the first page")
                    spun_before = len(self.site.requests("/spinning"))
                    self.open("/spin.html")
                    wait_until(lambda: len(self.site.requests("/spinning")) > spun_before,
                               what="the page's script taking its process")
                    self.spun = len(self.site.requests("/spinning"))
                    if noticed_first:
                        self.notice_hang(app)
                    request()
                    wait_until(lambda: app.messages().count(line) > ended_before,
                               what=f"the line {line!r}; the log reads {app.messages()}")
                    wait_until(shown, what=f"the request carried out; the page shows {self.page_colour()}")
            # Only the browser area's process ever ended: the toolbar took every address and key.
            self.assertFalse([m for m in app.messages() if "web process ended" in m])
            self.assertIsNone(app.proc.poll(), app.stderr)


if __name__ == "__main__":
    unittest.main()
