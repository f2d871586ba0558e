"""Installing: `cmake --install` puts the program with its extensions, a command that starts it, a desktop
entry and the icon theme files under the prefix, and the installed command starts the program there."""

import configparser
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

from harness import App

BUILD = os.environ["OB_BUILD_DIR"]
CMAKE = os.environ["OB_CMAKE"]
APP_ID = "app.obrinthal.desktop"
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG file"
    return struct.unpack(">II", head[16:24])


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="ob-install-")
        done = subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix], capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + done.stdout + done.stderr)
        cls.folder = os.path.join(cls.prefix, "lib", "obrinthal-desktop")
        cls.command = os.path.join(cls.prefix, "bin", "obrinthal-desktop")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def test_the_program_lies_beside_its_extensions_and_the_command_leads_to_it(self):
        program = os.path.join(self.folder, "obrinthal-desktop")
        self.assertTrue(os.access(program, os.X_OK))
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "extensions", "hjbaemnkpcfgoildhjbaemnkpcfgoild",
                                                    "manifest.json")))
        self.assertEqual(os.path.realpath(self.command), os.path.realpath(program))

    def test_the_icon_is_in_the_theme_at_every_size_it_holds(self):
        for size in ICON_SIZES:
            path = os.path.join(self.prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png")
            self.assertEqual(png_size(path), (size, size), path)

    def test_the_desktop_entry_is_valid_and_names_the_command_the_icon_and_the_window_class(self):
        entry = os.path.join(self.prefix, "share", "applications", APP_ID + ".desktop")
        check = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertNotIn("error", check.stdout + check.stderr)
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry)
        fields = parser["Desktop Entry"]
        self.assertEqual(fields["Exec"], self.command)
        self.assertEqual(fields["Icon"], APP_ID)
        self.assertEqual(fields["StartupWMClass"], APP_ID)

    def test_the_installed_command_starts_the_program_with_its_extensions(self):
        with App(self.command) as app:
            app.wait_for_message(r"^main window created \(toolbar \+ browser views\)$")
            self.assertIn("extensions path: " + os.path.join(self.folder, "extensions"), app.messages())


if __name__ == "__main__":
    unittest.main()
