"""The program as shipped, with no network beyond loopback: its update check at start fails, which it
logs with the updater's own text and otherwise shrugs off."""

import os
import unittest

from harness import App

BINARY = os.environ["OB_APP_BINARY"]


class OfflineUpdateCheckTest(unittest.TestCase):
    def test_an_unreachable_feed_is_logged_and_the_program_carries_on(self):
        with App(BINARY) as app:
            failure = app.wait_for_message(r"^update check: ")
            self.assertRegex(failure, r"^update check: update feed: \S")
            app.wait_for_message(r"^main window created \(toolbar \+ browser views\)$")
            self.assertTrue(app.title().startswith("Obrinthal"))
            self.assertIsNone(app.proc.poll(), "the program ended: " + app.stderr)
            self.assertEqual([m for m in app.messages() if m.startswith("update")], [failure])


if __name__ == "__main__":
    unittest.main()
