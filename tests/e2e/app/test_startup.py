"""Start-up of the real program: its log lines, its window, and a start without its extensions."""

import os
import shutil
import tempfile
import unittest

from harness import App, WAIT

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


if __name__ == "__main__":
    unittest.main()
