"""A release feed on loopback for the update end-to-end tests: a fresh minisign key pair, a self-signed
certificate for 127.0.0.1, and the updater tests' loopback HTTPS server serving the release record and
its package. Also presses the toolbar's Update button."""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile

from harness import WAIT, click, wait_until

PLATFORM = "linux-x86_64"

# The package: an installer that records the arguments it was started with. The marker's path comes
# from the environment it inherits from the program; it appears whole or not at all.
INSTALLER = """#!/bin/sh
printf '%s\\n' "$@" > "$OB_TEST_INSTALLER_MARKER.part" && mv "$OB_TEST_INSTALLER_MARKER.part" "$OB_TEST_INSTALLER_MARKER"
"""


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def b64_of(path):
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode()


class ReleaseFeed:
    """Offers `version` for this platform. `served_package`, when given, is what the server sends in
    place of the signed installer, as a tampered mirror would."""

    def __init__(self, version, served_package=None):
        self.folder = tempfile.mkdtemp(prefix="ob-e2e-feed-")
        self.root = os.path.join(self.folder, "root")
        os.mkdir(self.root)
        self.marker = os.path.join(self.folder, "installer-ran")
        self.tmp = os.path.join(self.folder, "tmp")
        os.mkdir(self.tmp)
        pub, sec = os.path.join(self.folder, "key.pub"), os.path.join(self.folder, "key.sec")
        run("minisign", "-G", "-W", "-f", "-p", pub, "-s", sec)
        self.pubkey = b64_of(pub)
        cert, key = os.path.join(self.folder, "cert.pem"), os.path.join(self.folder, "key.pem")
        run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1")
        self.cert = cert

        signed = os.path.join(self.folder, "installer.sh")
        with open(signed, "w") as f:
            f.write(INSTALLER)
        signature = signed + ".minisig"
        run("minisign", "-S", "-s", sec, "-m", signed, "-x", signature, "-t", f"version:{version}")
        with open(os.path.join(self.root, "installer.sh"), "w") as f:
            f.write(served_package if served_package is not None else INSTALLER)

        self.server = subprocess.Popen([sys.executable, os.environ["OB_LOOPBACK_HTTPS_SERVER"], self.root, cert, key],
                                       stdout=subprocess.PIPE, text=True)
        self.port = int(self.server.stdout.readline())
        record = {
            "version": version,
            "notes": "A test release",
            "pub_date": "2026-01-01T00:00:00Z",
            "platforms": {PLATFORM: {"url": self.url("/files/installer.sh"), "signature": b64_of(signature)}},
        }
        with open(os.path.join(self.root, "latest.json"), "w") as f:
            json.dump(record, f)

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def app_env(self):
        """What the test-feed executable reads, and where its installer records its run."""
        return {
            "OB_TEST_FEED_URL": self.url("/files/latest.json"),
            "OB_TEST_FEED_PUBKEY": self.pubkey,
            "OB_TEST_FEED_CA_FILE": self.cert,
            "OB_TEST_INSTALLER_MARKER": self.marker,
            # The installer is written under the temporary folder; keep it inside this feed's.
            "TMPDIR": self.tmp,
        }

    def installer_arguments(self):
        if not os.path.exists(self.marker):
            return None
        with open(self.marker) as f:
            return f.read().splitlines()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait()
        self.server.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


# Where the Update button sits, in window pixels, from the toolbar's layout: a 44 px strip across the
# top whose right end holds, from the right, 8 px padding, the extensions button (32 px), a 4 px gap,
# the product button (32 px) and a 4 px gap. Left of that comes the Update button while it is shown,
# else the version chip, which does nothing when clicked. The point is inside the button's 10 px right
# padding, so it does not depend on the width of its text.
def update_button_point(window_id):
    out = run("xdotool", "getwindowgeometry", "--shell", window_id)
    width = int(dict(line.split("=", 1) for line in out.split())["WIDTH"])
    return width - 80 - 5, 22


def press_update(app, then, timeout=WAIT):
    """Clicks where the Update button shows until `then` holds. The button appears only once the
    toolbar has heard of the newer version, so a click that comes earlier meets the version chip and
    nothing happens; the next one is tried a little later."""
    wid = app.focus()
    x, y = update_button_point(wid)

    def clicked():
        if then() or app.proc.poll() is not None:
            return True
        click(wid, x, y)
        try:
            return wait_until(then, timeout=3.0, what="the press to take")
        except AssertionError:
            return False

    wait_until(clicked, timeout=timeout, interval=0.5, what="a press on the Update button to take")
