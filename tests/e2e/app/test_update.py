"""Updating the real program from a release feed on loopback: the check at start finds 1.7.0, the
toolbar offers the Update button, and pressing it downloads the package, verifies its signature and
starts it as the installer, after which the program ends. A package that does not match its signature
is never started."""

import os
import unittest

from harness import App, WAIT, wait_until
from update_feed import INSTALLER, ReleaseFeed, press_update

BINARY = os.environ["OB_APP_BINARY"]
INSTALLING = "update: installing 1.7.0"


class UpdateTest(unittest.TestCase):
    def start_and_press_update(self, feed):
        app = App(BINARY, env=feed.app_env())
        self.addCleanup(app.__exit__)
        app.wait_for_message(r'^update check: current 1\.6\.6, newer: Some\("1\.7\.0"\)$')
        self.assertIsNone(feed.installer_arguments(), "the installer ran before anyone asked")
        self.assertNotIn(INSTALLING, app.messages())
        # Only the Update button asks to install, and it shows only for a newer version.
        press_update(app, lambda: INSTALLING in app.messages())
        return app

    def test_pressing_update_starts_the_signed_installer_and_ends_the_program(self):
        with ReleaseFeed("1.7.0") as feed:
            app = self.start_and_press_update(feed)
            self.assertEqual(app.wait_exit(WAIT), 0, app.stderr)
            self.assertEqual(wait_until(feed.installer_arguments, what="the installer's run"), ["--passive"])
            self.assertFalse(any(m.startswith("update failed: ") for m in app.messages()), app.messages())

    def test_a_package_that_does_not_match_its_signature_is_never_started(self):
        tampered = INSTALLER + "echo tampered\n"
        with ReleaseFeed("1.7.0", served_package=tampered) as feed:
            app = self.start_and_press_update(feed)
            app.wait_for_message(r"^update failed: signature: the package does not match its signature$")
            # The installer would have started before the failure was logged.
            self.assertIsNone(feed.installer_arguments())
            self.assertEqual([n for n in os.listdir(feed.tmp) if n.startswith("obrinthal-update-")], [],
                             "the unverified package was written out")
            self.assertIsNone(app.proc.poll(), "the program ended: " + app.stderr)


if __name__ == "__main__":
    unittest.main()
