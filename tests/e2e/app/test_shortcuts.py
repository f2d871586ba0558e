"""Keyboard shortcuts of the real program on a real X server: they act while the window has the focus,
follow the keys the user picks in the shortcut editor, go away when another application is active and
survive a held key."""

import json
import os
import re
import subprocess
import sys
import tempfile
import shutil
import time
import unittest

from harness import (App, GrabProbe, LoopbackSite, click, key, toolbar_background, type_text, wait_until,
                     window_colour, window_geometry, window_pixels)

BINARY = os.environ["OB_APP_BINARY"]
# Time for the focus watcher to see a focus change; it looks several times a second.
SETTLE = 1.5

# The 1280 x 860 window: the toolbar is the top 44 pixels, the open panel the 380 pixels at the right
# below it. Low in the panel, under the popup's last section, only the popup's background shows.
PANEL = (900, 44, 380, 816)
PANEL_EMPTY_POINT = (1240, 820)
POPUP_BACKGROUND = "#1b1b1b"
POPUP_ACCENT = (0x29, 0xD5, 0x8B)
# The shortcut editor: 440 x 360, centred below the toolbar.
EDITOR = (420, 68, 440, 360)
# A spot of the start page's background in the browser area, clear of its controls.
START_PAGE_BACKGROUND_POINT = (30, 200)
# Another application's window on the 1920 x 1080 screen, clear of the program's window at its top left.
OFF_WINDOW = "300x200+1500+100"


def panel_open(wid):
    return window_colour(wid, *PANEL_EMPTY_POINT) == POPUP_BACKGROUND


def near(pixel, colour, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def lowest_accent_text(wid):
    """The middle of the lowest run of accent-coloured rows in the open panel: the popup's link to the
    shortcut editor, which ends the popup below its accent-coloured buttons. None before it shows."""
    x0, y0, width, height = PANEL
    pixels = window_pixels(wid, *PANEL)
    rows = {}
    for i, pixel in enumerate(pixels):
        if near(pixel, POPUP_ACCENT):
            rows.setdefault(i // width, []).append(i % width)
    if not rows:
        return None
    last = max(rows)
    run = [last]
    while run[-1] - 1 in rows:
        run.append(run[-1] - 1)
    xs = [x for y in run for x in rows[y]]
    return x0 + sum(xs) // len(xs), y0 + sum(run) // len(run)


OTHER_APP = r"""
import sys, tkinter
root = tkinter.Tk()
root.title("another application")
root.geometry(sys.argv[1])
root.bind_all("<KeyPress>", lambda e: print("key", e.keysym, flush=True))
root.after(100, lambda: print("ready", root.winfo_id(), root.wm_frame(), flush=True))
root.mainloop()
"""


class OtherApplication:
    """A small window of another X client that reports the keys it receives on its standard output."""

    def __init__(self, geometry="300x200+40+40"):
        self.proc = subprocess.Popen([sys.executable, "-c", OTHER_APP, geometry], stdout=subprocess.PIPE, text=True,
                                     bufsize=1)
        self.proc.stdout.readline()  # "ready …": the window is mapped
        out = wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^another application$"],
                                                capture_output=True, text=True).stdout.split(),
                         what="the other application's window")
        self.window = out[0]

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)

    def point_at(self):
        """Rests the pointer in the middle of the window."""
        _, _, width, height = window_geometry(self.window)
        subprocess.run(["xdotool", "mousemove", "--sync", "--window", self.window, str(width // 2),
                        str(height // 2)], check=True)

    def next_key(self):
        return self.proc.stdout.readline().split()

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class ShortcutsTest(unittest.TestCase):
    def setUp(self):
        self.probe = GrabProbe()
        self.addCleanup(self.probe.close)

    def start(self, home=None):
        app = App(BINARY, home=home)
        self.addCleanup(app.stop)
        app.wait_for_message(r"^main window created \(toolbar \+ browser views\)$")
        return app

    def count(self, app, line):
        return app.messages().count(line)

    def press_and_expect(self, app, combo, line):
        before = self.count(app, line)
        key(combo)
        wait_until(lambda: self.count(app, line) > before, what=f"{line!r} after {combo}; got {app.messages()}")

    def expect_no_shortcut_from(self, app, combo, marker):
        """Presses `combo`, then the registered activate key `marker`. X delivers the keys in order and
        the program logs them in order, so a shortcut for `combo` would be logged before the marker's."""
        before = len(app.messages())
        key(combo)
        self.press_and_expect(app, marker, "shortcut: Activate")
        self.assertEqual([m for m in app.messages()[before:] if m.startswith("shortcut")], ["shortcut: Activate"])

    def focus_and_wait_for_hotkeys(self, app):
        wid = app.focus()
        wait_until(lambda: self.probe.held("ctrl+shift+x"), what="the hotkeys to be registered")
        return wid

    def start_ready(self, home=None, activate="ctrl+shift+x"):
        """The program started, focused, its toolbar page up and its `activate` hotkey registered."""
        app = self.start(home)
        wid = app.focus()
        wait_until(lambda: toolbar_background(wid) == "#f1f3f1", what="the toolbar page")
        wait_until(lambda: self.probe.held(activate), what=f"{activate} to be registered")
        return app, wid

    def test_the_hotkeys_wait_until_the_window_has_the_focus(self):
        # Without a window manager the window would have the focus whenever the pointer is over it, so
        # another application takes the keyboard and the pointer, clear of where the window maps,
        # before the program starts.
        other = OtherApplication(geometry=OFF_WINDOW)
        self.addCleanup(other.close)
        other.focus()
        other.point_at()
        app = self.start()
        wid = app.window_id()
        wait_until(lambda: toolbar_background(wid) == "#f1f3f1", what="the toolbar page")
        time.sleep(2 * SETTLE)  # many passes of the focus watcher
        self.assertEqual(self.probe.focused_toplevel(), other.window, "the test lost control of the focus")
        held = [combo for combo in ("ctrl+shift+x", "ctrl+shift+z", "F5", "ctrl+l") if self.probe.held(combo)]
        self.assertEqual(held, [], "hotkeys are registered while another application has the focus")

        app.focus()
        wait_until(lambda: self.probe.held("ctrl+shift+x") and self.probe.held("F5"),
                   what="the hotkeys to be registered once the window has the focus")

    def test_activate_toggles_the_panel(self):
        app, wid = self.start_ready()
        self.assertFalse(panel_open(wid))
        for opened in (True, False, True):
            key("ctrl+shift+x")
            wait_until(lambda: panel_open(wid) == opened, what=f"the panel to be {'open' if opened else 'closed'}")
        self.assertEqual(app.messages().count("shortcut: Activate"), 3)
        self.assertEqual([m for m in app.messages() if m.startswith("shortcut ")], [], "an action failed")

    def test_ctrl_l_moves_the_typing_from_the_page_to_the_address_field(self):
        site = LoopbackSite({"/": ("text/html", "<title>loopback</title><h1>Loopback page</h1>")})
        self.addCleanup(site.close)
        app, wid = self.start_ready()
        # The keys go to the start page until the shortcut moves them to the address field.
        click(wid, *START_PAGE_BACKGROUND_POINT)
        self.press_and_expect(app, "ctrl+l", "shortcut: FocusAddress")
        type_text(site.url("/"))
        key("Return")
        wait_until(lambda: app.title() == "Obrinthal \u2013 127.0.0.1",
                   what=f"the loopback page; the window reads {app.title()!r}")

    def test_a_key_changed_in_the_editor_acts_at_once_and_after_a_restart(self):
        home = tempfile.mkdtemp(prefix="ob-e2e-home-")
        self.addCleanup(shutil.rmtree, home, True)
        app, wid = self.start_ready(home)
        key("ctrl+shift+x")
        wait_until(lambda: panel_open(wid), what="the panel")

        # The popup fills its shortcut list after it shows, which moves the link down: wait until the
        # link stays in place.
        seen = [None]

        def link_settled():
            place, seen[0] = seen[0], lowest_accent_text(wid)
            return seen[0] if place is not None and place == seen[0] else None
        link = wait_until(link_settled, interval=1.0, what="the popup's link to the shortcut editor")
        editor_before = window_pixels(wid, *EDITOR)
        click(wid, *link)

        # While the editor is open the keys are the editor's: the hotkeys are released.
        wait_until(lambda: not self.probe.held("ctrl+shift+x"), what="the hotkeys to be released for the editor")
        wait_until(lambda: window_pixels(wid, *EDITOR) != editor_before, what="the shortcut editor")
        key("Tab", "Tab", "space")  # past the close button to the first shortcut, and record
        key("alt+shift+p")
        key("Tab", "Tab", "Tab", "Tab", "Tab", "space")  # past the other shortcuts, Reset and Cancel to Save
        app.wait_for_message('^shortcuts saved: Keys { activate: "Alt\\+Shift\\+P", analyze: "Ctrl\\+Shift\\+Z", '
                             'visibility: "" }$')
        with open(os.path.join(home, ".local", "share", "app.obrinthal.desktop", "shortcuts.json")) as f:
            self.assertEqual(json.load(f), {"activate": "Alt+Shift+P", "analyze": "Ctrl+Shift+Z", "visibility": ""})

        # The editor closes by itself after saving, and the new key acts at once.
        wait_until(lambda: self.probe.held("alt+shift+p"), what="the new key to be registered")
        self.assertFalse(self.probe.held("ctrl+shift+x"))
        key("alt+shift+p")
        wait_until(lambda: not panel_open(wid), what="the panel to close with the new key")
        app.stop()

        app, wid = self.start_ready(home, activate="alt+shift+p")
        self.assertFalse(self.probe.held("ctrl+shift+x"), "the default key is registered after the restart")
        key("alt+shift+p")
        wait_until(lambda: panel_open(wid), what="the panel to open with the saved key")
        self.expect_no_shortcut_from(app, "ctrl+shift+x", "alt+shift+p")
        # Only the saved key toggled the panel: had the old one closed it, the saved one reopens it.
        wait_until(lambda: not panel_open(wid), what="the panel to close with the saved key")

    def test_keys_from_the_shortcuts_file_replace_the_default_activate_key(self):
        home = tempfile.mkdtemp(prefix="ob-e2e-home-")
        self.addCleanup(shutil.rmtree, home, True)
        folder = os.path.join(home, ".local", "share", "app.obrinthal.desktop")
        os.makedirs(folder)
        with open(os.path.join(folder, "shortcuts.json"), "w") as f:
            json.dump({"activate": "Alt+Shift+P", "analyze": "Ctrl+Shift+Z", "visibility": ""}, f, indent=2)
        app = self.start(home)
        app.focus()
        wait_until(lambda: self.probe.held("alt+shift+p"), what="the configured key to be registered")
        self.assertFalse(self.probe.held("ctrl+shift+x"), "the default activate key is still registered")

        self.press_and_expect(app, "alt+shift+p", "shortcut: Activate")
        self.expect_no_shortcut_from(app, "ctrl+shift+x", "alt+shift+p")

    def test_a_named_pipe_in_place_of_the_shortcuts_file_gives_the_defaults_without_holding_up_the_start(self):
        home = tempfile.mkdtemp(prefix="ob-e2e-home-")
        self.addCleanup(shutil.rmtree, home, True)
        folder = os.path.join(home, ".local", "share", "app.obrinthal.desktop")
        os.makedirs(folder)
        os.mkfifo(os.path.join(folder, "shortcuts.json"))
        app = self.start(home)
        self.focus_and_wait_for_hotkeys(app)
        self.assertTrue(self.probe.held("ctrl+shift+z"), "the default analyze key is not registered")

    def test_another_active_application_takes_the_hotkeys_away_until_the_window_is_focused_again(self):
        app = self.start()
        self.focus_and_wait_for_hotkeys(app)
        other = OtherApplication()
        self.addCleanup(other.close)

        other.focus()
        wait_until(lambda: not self.probe.held("ctrl+shift+x"), what="the hotkeys to be released")
        self.assertFalse(self.probe.held("F5"))
        before = list(app.messages())
        key("ctrl+shift+x")
        # the other application got the key itself
        wait_until(lambda: other.next_key()[1:] == ["X"], what="the other application to receive the key")
        self.assertEqual([m for m in app.messages()[len(before):] if m.startswith("shortcut")], [])

        self.focus_and_wait_for_hotkeys(app)
        self.press_and_expect(app, "ctrl+shift+x", "shortcut: Activate")

    def test_a_key_another_program_holds_at_registration_works_once_it_is_free_and_is_reported_once(self):
        # Another X client (another copy of the program, say) holds the activate key while the program
        # registers its hotkeys.
        holder = GrabProbe()
        self.addCleanup(holder.close)
        self.assertTrue(holder.hold("ctrl+shift+x"))
        refused = re.compile(r"^shortcut Ctrl\+Shift\+X: not available \(.+\)$")

        def reports():
            return [m for m in app.messages() if refused.match(m)]

        app = self.start()
        app.focus()
        wait_until(lambda: self.probe.held("F5"), what=f"the other hotkeys to be registered; got {app.messages()}")
        wait_until(lambda: reports(), what=f"the refusal to be reported; got {app.messages()}")
        time.sleep(SETTLE)  # several passes of the focus watcher while the key is still held
        self.assertTrue(self.probe.held("F5"))

        holder.release("ctrl+shift+x")
        wait_until(lambda: self.probe.held("ctrl+shift+x"), what="the program to take the key once it is free")
        self.press_and_expect(app, "ctrl+shift+x", "shortcut: Activate")
        self.assertEqual(len(reports()), 1, app.messages())

    def test_a_held_shortcut_acts_once_and_keeps_the_hotkeys_registered(self):
        app = self.start()
        self.focus_and_wait_for_hotkeys(app)

        subprocess.run(["xdotool", "keydown", "ctrl+shift+x"], check=True)
        try:
            app.wait_for_message(r"^shortcut: Activate$")
            time.sleep(SETTLE)  # several passes of the focus watcher while the key is held
            self.assertTrue(self.probe.held("F5"), "the hotkeys were released while a shortcut was held")
        finally:
            subprocess.run(["xdotool", "keyup", "ctrl+shift+x"], check=True)
        self.assertTrue(self.probe.held("F5"))
        # A second press after the release acts; an extra act of the held key would come before it.
        self.press_and_expect(app, "ctrl+shift+x", "shortcut: Activate")
        self.assertEqual(self.count(app, "shortcut: Activate"), 2)


if __name__ == "__main__":
    unittest.main()
