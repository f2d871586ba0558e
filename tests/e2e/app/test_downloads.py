"""Downloads in the browser area, as a user meets them: a link to a file served as an attachment is
saved into the download folder under a safe name, never replaces a file, and leaves nothing behind
when the transfer breaks off."""

import http.server
import os
import re
import shutil
import subprocess
import socket
import tempfile
import threading
import unittest

from harness import App, click, go_to, toolbar_background, wait_until

BINARY = os.environ["OB_APP_BINARY"]
TOOLBAR_HEIGHT = 44

WORKSHEET = b"%PDF-1.4\n" + b"worksheet line\n" * 2000
REPORT = b"quarterly report\n" * 100


class FileSite:
    """Files served as attachments on 127.0.0.1: path -> (suggested name, body, bytes sent before the
    connection is cut, or None for the whole body). A name of None serves the body as a web page."""

    def __init__(self, files):
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                with site.lock:
                    site.requested.append(self.path)
                entry = site.files.get(self.path)
                if entry is None:
                    self.send_error(404)
                    return
                name, body, cut_after = entry
                self.send_response(200)
                if name is None:
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                else:
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Disposition", f'attachment; filename="{name}"')
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if cut_after is None:
                    self.wfile.write(body)
                    return
                self.wfile.write(body[:cut_after])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)

            def log_message(self, *args):
                pass

        self.files = files
        self.requested = []
        self.lock = threading.Lock()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.server.server_address[1]}{path}"

    def requests(self, path):
        """How many times `path` has been asked for."""
        with self.lock:
            return self.requested.count(path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class DownloadsTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="ob-e2e-downloads-")
        self.site = FileSite({
            "/worksheet": ("worksheet.pdf", WORKSHEET, None),
            "/climb": ("../../x", b"climbing", None),
            "/dotfile": (".bashrc", b"echo owned", None),
            "/report": ("report.pdf", REPORT, None),
            "/cut": ("cut.bin", b"c" * 200000, 20000),
            "/links": (None, b"<!doctype html><title>Links</title><style>body{margin:0}a{display:block;width:300px;"
                             b"height:100px}</style><a href=/worksheet target=_blank>worksheet</a>", None),
        })

    def tearDown(self):
        self.site.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def open_address(self, wid, path):
        """Enters the address of the site's `path` in the toolbar and waits until the site is asked
        for it."""
        before = self.site.requests(path)
        go_to(wid, self.site.url(path), lambda: self.site.requests(path) > before,
              lambda: f"a request for {path}")

    def download(self, app, wid, path, outcome):
        """Opens the file's address in the browser area and waits for the program's line on it."""
        address = self.site.url(path)
        done = len([m for m in app.messages() if m.startswith("download saved: ") or
                    m.startswith("download failed: ")])
        self.open_address(wid, path)
        app.wait_for_message("^download started: " + address.replace(".", r"\.") + "$")

        def finished():
            lines = [m for m in app.messages() if m.startswith("download saved: ") or
                     m.startswith("download failed: ")]
            return lines[done] if len(lines) > done else None
        line = wait_until(finished, what=f"the end of the download of {path}; got {app.messages()}")
        self.assertTrue(line.startswith(f"download {outcome}: "), line)
        return line.split(": ", 1)[1]

    def test_files_are_saved_safely_into_the_configured_download_folder(self):
        config = os.path.join(self.home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')
        fetched = os.path.join(self.home, "Fetched")
        with App(BINARY, home=self.home) as app:
            wid = app.focus()
            wait_until(lambda: toolbar_background(wid) == "#f1f3f1", what="the light toolbar")

            saved = self.download(app, wid, "/worksheet", "saved")
            self.assertEqual(saved, os.path.join(fetched, "worksheet.pdf"))
            with open(saved, "rb") as f:
                self.assertEqual(f.read(), WORKSHEET)

            # Hostile names stay one visible file inside the folder.
            for path, body in (("/climb", b"climbing"), ("/dotfile", b"echo owned")):
                saved = self.download(app, wid, path, "saved")
                self.assertEqual(os.path.dirname(saved), fetched)
                name = os.path.basename(saved)
                self.assertFalse(name.startswith("."), name)
                with open(saved, "rb") as f:
                    self.assertEqual(f.read(), body)
            self.assertFalse(os.path.exists(os.path.join(self.home, ".bashrc")))
            self.assertFalse(os.path.exists(os.path.join(fetched, ".bashrc")))
            self.assertFalse(os.path.exists(os.path.join(self.home, "x")))
            self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.home), "x")))

            # The same name twice: the second gets a number, the first stays as it was.
            first = self.download(app, wid, "/report", "saved")
            second = self.download(app, wid, "/report", "saved")
            self.assertEqual(first, os.path.join(fetched, "report.pdf"))
            self.assertEqual(second, os.path.join(fetched, "report (1).pdf"))
            for saved in (first, second):
                with open(saved, "rb") as f:
                    self.assertEqual(f.read(), REPORT)

            # A transfer cut off mid-body fails and leaves no file, whole or partial.
            reason = self.download(app, wid, "/cut", "failed")
            self.assertTrue(reason.startswith(self.site.url("/cut") + ": "), reason)
            self.assertIsNone(app.proc.poll(), app.stderr)

        names = sorted(os.listdir(fetched))
        self.assertEqual(len(names), 5, names)
        self.assertIn("worksheet.pdf", names)
        self.assertIn("report.pdf", names)
        self.assertIn("report (1).pdf", names)
        self.assertFalse([n for n in names if n.startswith(".") or "cut" in n], names)

    def test_a_file_linked_into_a_new_window_is_saved_and_leaves_no_window_behind(self):
        with App(BINARY, home=self.home) as app:
            wid = app.focus()
            wait_until(lambda: toolbar_background(wid) == "#f1f3f1", what="the light toolbar")
            self.open_address(wid, "/links")
            wait_until(lambda: app.title().endswith("127.0.0.1"), what=f"the page of links; got {app.title()!r}")

            click(wid, 150, TOOLBAR_HEIGHT + 50)  # the link, at the top of the browser area
            saved = app.wait_for_message("^download saved: ").split(": ", 1)[1]
            self.assertEqual(saved, os.path.join(self.home, "Downloads", "worksheet.pdf"))
            with open(saved, "rb") as f:
                self.assertEqual(f.read(), WORKSHEET)

            def windows():
                out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.proc.pid)],
                                     capture_output=True, text=True)
                return out.stdout.split()
            # The window opened for the file has gone; the program's own stays.
            wait_until(lambda: windows() == [wid], what=f"only the main window; got {windows()}")
            self.assertEqual(len([m for m in app.messages() if re.match("^download started: ", m)]), 1)

    def test_without_a_configured_folder_files_go_to_downloads_in_home(self):
        with App(BINARY, home=self.home) as app:
            wid = app.focus()
            wait_until(lambda: toolbar_background(wid) == "#f1f3f1", what="the light toolbar")
            saved = self.download(app, wid, "/worksheet", "saved")
            self.assertEqual(saved, os.path.join(self.home, "Downloads", "worksheet.pdf"))
            with open(saved, "rb") as f:
                self.assertEqual(f.read(), WORKSHEET)


if __name__ == "__main__":
    unittest.main()
