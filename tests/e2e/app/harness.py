"""Runs the real program the way a user would: a fresh HOME on the private X display and loopback-only
network namespace that tests/support/isolated.sh gives the whole test. Tests read its log lines and
exit status, drive it with xdotool, serve pages on loopback and take screenshots."""

import contextlib
import ctypes
import http.server
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

# What AddressSanitizer and UndefinedBehaviorSanitizer print when a sanitizer build of the program
# goes wrong; such a build aborts there, and the run fails even when the test's own checks passed.
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak)Sanitizer|runtime error: ")

WAIT = 90.0  # generous: a cold WebKit start on a loaded CI machine can take a while


def wait_until(predicate, timeout=WAIT, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what}")


class App:
    """One run of the program. Use as a context manager; the temporary HOME outlives a restart when
    the same `home` is passed again. `env` adds variables to the run's environment, or with the value
    None takes them away."""

    def __init__(self, binary, home=None, env=None, args=()):
        self.binary = binary
        self.own_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="ob-e2e-home-")
        self.lines = []
        self.stderr = ""
        self._lock = threading.Lock()
        environment = dict(os.environ)
        environment.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_RUNTIME_DIR": self._runtime_dir(),
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            "LIBGL_ALWAYS_SOFTWARE": "1",
        })
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)  # a variable the run must not have
            else:
                environment[name] = value
        self.proc = subprocess.Popen([binary, *args], env=environment, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        self._readers = [threading.Thread(target=self._read_stdout, daemon=True),
                         threading.Thread(target=self._read_stderr, daemon=True)]
        for r in self._readers:
            r.start()

    def _runtime_dir(self):
        path = os.path.join(self.home, ".runtime")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def _read_stdout(self):
        for line in self.proc.stdout:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def _read_stderr(self):
        for line in self.proc.stderr:
            with self._lock:
                self.stderr += line

    def messages(self):
        """The log messages without their timestamps."""
        with self._lock:
            out = []
            for line in self.lines:
                m = re.match(r"^(\d+)  (.*)$", line)
                out.append(m.group(2) if m else line)
            return out

    def wait_for_message(self, pattern, timeout=WAIT):
        regex = re.compile(pattern)
        return wait_until(lambda: next((m for m in self.messages() if regex.search(m)), None), timeout,
                          what=f"log line matching {pattern!r}; got {self.messages()} / {self.stderr[-2000:]}")

    def wait_exit(self, timeout=WAIT):
        try:
            code = self.proc.wait(timeout=timeout)
        finally:
            for r in self._readers:
                r.join(timeout=5)
        return code

    def window_id(self, interval=0.1):
        """The main window's id once it is mapped, looked for every `interval` seconds."""
        def find():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Obrinthal"],
                                 capture_output=True, text=True)
            ids = out.stdout.split()
            return ids[0] if ids else None
        return wait_until(find, interval=interval, what="the main window")

    def focus(self):
        wid = self.window_id()
        subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True)
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
        return wid

    def title(self):
        wid = self.window_id()
        return subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True).stdout.strip()

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], check=True)
        return path

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        # A pipe is closed once its reader has seen its end; one still read is left to the reader.
        for reader, stream in zip(self._readers, (self.proc.stdout, self.proc.stderr)):
            reader.join(timeout=5)
            if not reader.is_alive():
                stream.close()
        with self._lock:
            report = SANITIZER_REPORT.search(self.stderr)
            if report:
                raise AssertionError("the program reported a memory or undefined-behaviour error:\n" +
                                     self.stderr[max(0, report.start() - 200):][:6000])

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)


@contextlib.contextmanager
def window_manager(name):
    """Runs the window manager `name` ("openbox") on the test's display for as long as the block
    lasts, as on a user's desktop; None runs the block on the bare display, where the keyboard
    follows whatever window was given it last."""
    if name is None:
        yield
        return
    home = tempfile.mkdtemp(prefix="ob-e2e-wm-")
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    wm = subprocess.Popen([name, "--sm-disable"], env=environment, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)

    def managing():
        # The root names the manager's own window, which carries its name; a manager that ran before
        # may have left the root naming a window that is gone.
        root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout
        found = re.search(r"window id # (0x[0-9a-f]+)", root)
        if not found:
            return False
        own = subprocess.run(["xprop", "-id", found.group(1), "_NET_WM_NAME"], capture_output=True, text=True).stdout
        return name.lower() in own.lower()
    try:
        wait_until(lambda: managing() or wm.poll() is not None, what=f"{name} to manage the display")
        if wm.poll() is not None:
            raise AssertionError(f"{name} ended at start with status {wm.returncode}")
        yield
    finally:
        wm.terminate()
        try:
            wm.wait(timeout=10)
        except subprocess.TimeoutExpired:
            wm.kill()
            wm.wait()
        shutil.rmtree(home, ignore_errors=True)


def key(*combos):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *combos], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def window_geometry(window_id):
    """The window's place on the screen and its size: x, y, width, height."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id], capture_output=True, text=True,
                         check=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def screen_pixels(x, y, width, height):
    """The pixels of a screen rectangle as the screen shows them, row by row, as (r, g, b) tuples."""
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def screen_colours(x, y, width, height):
    """The distinct colours of a screen rectangle, as lower-case #rrggbb."""
    return {"#%02x%02x%02x" % pixel for pixel in screen_pixels(x, y, width, height)}


def window_pixels(window_id, x, y, width, height):
    """The pixels of a rectangle of the window as the screen shows them, like screen_pixels."""
    left, top, _, _ = window_geometry(window_id)
    return screen_pixels(left + x, top + y, width, height)


def window_colour(window_id, x, y):
    """The colour at a point of the window, as lower-case #rrggbb."""
    (pixel,) = window_pixels(window_id, x, y, 1, 1)
    return "#%02x%02x%02x" % pixel


def toolbar_background(window_id):
    """The toolbar's background colour: left of its first button, inside its padding. The toolbar
    page is up once this shows the theme's colour."""
    return window_colour(window_id, 3, 20)


class XClient:
    """A connection of the test's own to the X display, through libX11, with its root window."""

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("cannot open the X display")
        self.root = x.XDefaultRootWindow(self.dpy)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


class GrabProbe(XClient):
    """A second X client that asks the server whether a key combination is grabbed by someone else
    (its own grab of the combination fails with BadAccess exactly then), and which top-level window
    holds the keyboard focus."""

    MODIFIERS = {"shift": 1 << 0, "ctrl": 1 << 2, "alt": 1 << 3}

    def __init__(self):
        super().__init__()
        x = self.x
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                               ctypes.c_int, ctypes.c_int]
        x.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XGrabServer.argtypes = [ctypes.c_void_p]
        x.XUngrabServer.argtypes = [ctypes.c_void_p]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.errors = 0
        # Xlib has one error handler for the whole process: it counts each error for the probe whose
        # connection it came on, and lives as long as the class.
        GrabProbe._by_display[self.dpy] = self
        if GrabProbe._handler is None:
            handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

            def on_error(display, _event):
                probe = GrabProbe._by_display.get(display)
                if probe is not None:
                    probe.errors += 1
                return 0

            GrabProbe._handler = handler_type(on_error)
            x.XSetErrorHandler(GrabProbe._handler)

    _by_display = {}
    _handler = None

    def close(self):
        GrabProbe._by_display.pop(self.dpy, None)
        super().close()

    def _key(self, combo):
        *mods, name = combo.split("+")
        mask = 0
        for m in mods:
            mask |= self.MODIFIERS[m.lower()]
        return self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode())), mask

    def hold(self, combo):
        """Grabs the combination for this client, as another program that uses it as its own hotkey
        does, until release(); False when someone else holds it. Ask another probe what is held."""
        keycode, mask = self._key(combo)
        self.errors = 0
        self.x.XGrabKey(self.dpy, keycode, mask, self.root, 0, 1, 1)
        self.x.XSync(self.dpy, 0)
        return self.errors == 0

    def release(self, combo):
        keycode, mask = self._key(combo)
        self.x.XUngrabKey(self.dpy, keycode, mask, self.root)
        self.x.XSync(self.dpy, 0)

    def held(self, combo):
        keycode, mask = self._key(combo)
        self.errors = 0
        # The server serves no other client until the probe's grab is gone again, so the program never
        # finds the combination taken by the probe when it registers its hotkeys.
        self.x.XGrabServer(self.dpy)
        try:
            self.x.XGrabKey(self.dpy, keycode, mask, self.root, 0, 1, 1)
            self.x.XSync(self.dpy, 0)
            held = self.errors > 0
            if not held:
                self.x.XUngrabKey(self.dpy, keycode, mask, self.root)
        finally:
            self.x.XUngrabServer(self.dpy)
            self.x.XSync(self.dpy, 0)
        return held

    def focused_toplevel(self):
        """The top-level window (a child of the root, as xdotool names it) that holds the focus or
        contains the window that does; None when the focus is the root, PointerRoot or None."""
        focus, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x.XGetInputFocus(self.dpy, ctypes.byref(focus), ctypes.byref(revert))
        window = focus.value
        if window in (0, 1, self.root):
            return None
        while True:
            root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p(), ctypes.c_uint()
            self.x.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                              ctypes.byref(count))
            if children.value:
                self.x.XFree(children)
            if parent.value in (0, self.root):
                return str(window)
            window = parent.value


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class ScreenReader(XClient):
    """Reads screen rectangles straight from the X server: fast enough to follow a window's first
    frames, which a screenshot tool started per frame would miss."""

    def __init__(self):
        super().__init__()
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]

    def rows(self, x, y, width, height, window=None):
        """The rows of a rectangle of the screen, or of `window` (which X reads even where a display
        has no screen image of its own, as XWayland's), each as bytes of blue, green, red and a pad
        byte per pixel."""
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = self.x.XGetImage(self.dpy, window or self.root, x, y, width, height, all_planes, z_pixmap)
        if not image:
            raise RuntimeError("cannot read the screen")
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise RuntimeError(f"unexpected screen format: {im.bits_per_pixel} bits per pixel")
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            return [raw[row * im.bytes_per_line:row * im.bytes_per_line + im.width * 4] for row in range(im.height)]
        finally:
            self.x.XDestroyImage(image)

    def sample(self, x, y, width, height, step, window=None):
        """The (r, g, b) pixels of every `step`-th column of every `step`-th row of a screen rectangle
        (or of `window`'s), row by row."""
        pixels = []
        for line in self.rows(x, y, width, height, window)[::step]:
            pixels.extend(zip(line[2::4 * step], line[1::4 * step], line[0::4 * step]))
        return pixels


class ScreenRow(ScreenReader):
    """One row of screen pixels, read often enough to see each frame of a short animation."""

    def __init__(self, x, y, width):
        super().__init__()
        self.left, self.top, self.width = x, y, width

    def pixels(self):
        """The row as (r, g, b) tuples, left to right."""
        return self.sample(self.left, self.top, self.width, 1, 1)


def click(window_id, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window_id, str(x), str(y), "click", "1"], check=True)


# The toolbar's address field, in the window.
ADDRESS_FIELD = (400, 22)


def pick_theme(window_id, letter, toolbar_colour):
    """Picks the theme whose name starts with `letter` in the toolbar's selector, until the toolbar
    shows `toolbar_colour`. Keys typed while the click is still moving the keyboard to the toolbar
    would go to the start page instead, so the choice is made again until it shows; the same letter
    again keeps the theme."""
    def picked():
        if toolbar_background(window_id) == toolbar_colour:
            return True
        click(window_id, *ADDRESS_FIELD)
        key("Tab")  # from the address field to the theme selector
        key(letter)
        return False
    wait_until(picked, interval=2, what=f"the toolbar in {toolbar_colour}; it is {toolbar_background(window_id)}")


def enter_address(window_id, address):
    """Types `address` over what the toolbar's address field holds and presses Enter."""
    click(window_id, *ADDRESS_FIELD)
    key("ctrl+a")
    type_text(address)
    key("Return")


# How long an address typed into the toolbar may take to arrive before it is typed again.
RETYPE_AFTER = 20.0


def go_to(window_id, address, arrived, what):
    """Enters `address` in the toolbar and waits until `arrived()` holds. On a heavily loaded machine
    the first keys can come before the field has the keyboard, so the address is entered again while
    it has not arrived. `what()` describes what was awaited, as things stand when it fails."""
    enter_address(window_id, address)
    typed = [time.monotonic()]

    def done():
        if arrived():
            return True
        if time.monotonic() - typed[0] > RETYPE_AFTER:
            enter_address(window_id, address)
            typed[0] = time.monotonic()
        return False
    try:
        wait_until(done, timeout=2 * WAIT, interval=0.5)
    except AssertionError:
        raise AssertionError(f"timed out waiting for {what()}") from None


class LoopbackSite:
    """A small web site on 127.0.0.1: path -> (content type, body)."""

    def __init__(self, pages):
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with site._lock:
                    site._requests.append(self.path)
                page = site.pages.get(self.path.split("?")[0])
                if page is None:
                    self.send_error(404)
                    return
                body = page[1].encode()
                self.send_response(200)
                self.send_header("Content-Type", page[0])
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.pages = pages
        self._lock = threading.Lock()
        self._requests = []
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path="/"):
        return f"http://127.0.0.1:{self.port}{path}"

    def requests(self, path):
        """The addresses asked for so far whose path is `path`, with their queries, oldest first."""
        with self._lock:
            return [r for r in self._requests if r.split("?")[0] == path]

    def close(self):
        self.server.shutdown()
        self.server.server_close()
