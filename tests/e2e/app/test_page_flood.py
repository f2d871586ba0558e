"""A web page in the browser area that floods the page-command channel with large messages, for as
long as it is shown, does not stall the program: the toolbar's logo button still opens the side
panel while the flood goes on."""

import os
import unittest
import urllib.parse

from harness import App, LoopbackSite, click, go_to, toolbar_background, wait_until, window_pixels

BINARY = os.environ["OB_APP_BINARY"]

# Places in the 1280 x 860 window: the logo button in the 44-pixel toolbar, and a row across the
# middle of the side panel, which covers the browser area's right 380 pixels once it has slid in.
LOGO_PANEL_CLOSED = (1220, 22)
PANEL_ROW = (920, 450, 340)
FLOOD_COLOUR = (255, 0, 255)

# The page posts ten messages of 1,000,000 bytes at every turn of its event loop, without waiting
# for their answers, through the page-side interface and, where the page finds one, straight into
# the channel beneath it. Every 250 ms it reports how many calls were refused and the last refusal.
FLOOD_PAGE = """<!doctype html>
<html style="height:100%"><body style="margin:0;height:100%;background:#ff00ff">
<script>
const filler = 'x'.repeat(1000000 - 40);
const text = JSON.stringify({cmd: 'nav_go', args: {input: filler}});
const handlers = window.webkit && window.webkit.messageHandlers;
const channel = handlers && handlers.obDesktopHost;
let refused = 0;
let last = '';
const counted = (error) => { refused++; last = String(error && error.message || error); };
function burst() {
  for (let i = 0; i < 10; i++) {
    window.__obDesktopHost.invoke('nav_go', {input: filler}).catch(counted);
    if (channel) channel.postMessage(text).catch(counted);
  }
  setTimeout(burst, 0);
}
burst();
setInterval(() => fetch('/tick?refused=' + refused + '&last=' + encodeURIComponent(last)).catch(() => {}), 250);
</script>
</body></html>"""


def ticks(site):
    """The flood's reports so far: (calls refused, the last refusal), oldest first."""
    out = []
    for path in site.requests("/tick"):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query)
        out.append((int(query["refused"][0]), query.get("last", [""])[0]))
    return out


class PageFloodTest(unittest.TestCase):
    def setUp(self):
        self.site = LoopbackSite({"/flood.html": ("text/html", FLOOD_PAGE)})

    def tearDown(self):
        self.site.close()

    def panel_row(self, wid):
        x, y, width = PANEL_ROW
        return window_pixels(wid, x, y, width, 1)

    def panel_shown(self, wid):
        return sum(pixel != FLOOD_COLOUR for pixel in self.panel_row(wid)) > PANEL_ROW[2] * 9 // 10

    def test_the_toolbar_keeps_answering_while_a_web_page_floods_the_channel(self):
        with App(BINARY) as app:
            wid = app.focus()
            wait_until(lambda: toolbar_background(wid) == "#f1f3f1", what="the light toolbar")
            go_to(wid, self.site.url("/flood.html"), lambda: self.site.requests("/flood.html"),
                  lambda: f"the flood page asked for; the log reads {app.messages()}")
            wait_until(lambda: any(refused > 0 for refused, _ in ticks(self.site)),
                       what=f"the flood under way; it reports {ticks(self.site)[-3:]}")
            wait_until(lambda: set(self.panel_row(wid)) == {FLOOD_COLOUR}, what="the flooding page drawn")

            # The toolbar's call opens the panel while the page keeps flooding.
            click(wid, *LOGO_PANEL_CLOSED)
            wait_until(lambda: self.panel_shown(wid), what="the side panel opened during the flood")
            refused_when_shown = ticks(self.site)[-1][0]
            wait_until(lambda: ticks(self.site)[-1][0] > refused_when_shown,
                       what=f"the flood going on after the panel opened; it reports {ticks(self.site)[-3:]}")

            _, last = ticks(self.site)[-1]
            self.assertEqual(last, "command nav_go not allowed for view browser")
            self.assertIsNone(app.proc.poll(), app.stderr)


if __name__ == "__main__":
    unittest.main()
