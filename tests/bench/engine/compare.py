"""The program against the bare engine, measured alternately in one run on this machine.

Each pair starts the program and the bare engine (bare_engine.cpp) in turn, the first of the two
alternating from pair to pair, each on a private Xvfb display of its own with a fresh profile, and
then once more on the same profile (the warm start). Both are timed by the same probe, a GTK module
(load_probe.cpp), so neither carries measuring code. Per run it takes:
  - start-up: process start to the last of the five views' first pages finished loading;
  - idle CPU of the whole process tree (web, network and other helper processes included) and its
    voluntary context switches per second, over the idle window, after a short settling time;
  - PSS and RSS of the tree, summed from smaps_rollup, after the idle window and after navigating;
  - 20 navigations of the browser view to loopback pages (the five pages in turn, four times; the
    median of five moved by tens of percent from run to run): for the program through its page command
    nav_go and the host's navigate operation, as the address field does; for the bare engine a plain
    load of the URL. Each is timed from the request to the page's load finished, and also from the
    engine's load started to finished.
The warm start measures start-up only. It prints the medians and the median of the pair ratios
(program ÷ bare engine), with the machine's load average at start and end.

It must run sealed off, so the program's update check and the start page's icons never leave the
machine: tests/support/isolated.sh python3 tests/bench/engine/compare.py --program ... (see the README).
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "app"))
from harness import App, LoopbackSite  # noqa: E402  (the end-to-end tests' program runner and web site)
EXTENSION = os.path.join(ROOT, "extensions", "hjbaemnkpcfgoildhjbaemnkpcfgoild")
VIEWS = 5
NAVIGATIONS = 20
WAIT = 180.0  # generous: a cold WebKit start on a loaded machine can take a while
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
MIB = 1024.0  # smaps_rollup counts in kB


class Failed(Exception):
    pass


# --- the process tree, from /proc ---------------------------------------------------------------

def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:  # the process ended meanwhile
        return ""


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command name, which may itself hold blanks."""
    text = read(f"/proc/{pid}/stat")
    return text[text.rfind(")") + 2:].split() if text else []


def tree(root):
    """The root and all its descendants, as {pid: start time}."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = stat_fields(entry)
            if fields:
                children.setdefault(int(fields[1]), []).append((int(entry), fields[19]))
    found, todo = {}, [(root, None)]
    while todo:
        pid, started = todo.pop()
        found[pid] = started
        todo.extend(children.get(pid, []))
    return found


def cpu_ticks(pids):
    """utime + stime of each process, all its threads together."""
    ticks = {}
    for pid in pids:
        fields = stat_fields(pid)
        if fields:
            ticks[pid] = int(fields[11]) + int(fields[12])
    return ticks


def voluntary_switches(pids):
    """Voluntary context switches of every thread of the processes, as {(pid, tid): count}."""
    counts = {}
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for task in tasks:
            for line in read(f"/proc/{pid}/task/{task}/status").splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    counts[(pid, task)] = int(line.split()[1])
    return counts


def memory(root):
    """PSS and RSS of the whole tree, in MiB."""
    pss = rss = 0
    for pid in tree(root):
        for line in read(f"/proc/{pid}/smaps_rollup").splitlines():
            name, _, rest = line.partition(":")
            if name == "Pss":
                pss += int(rest.split()[0])
            elif name == "Rss":
                rss += int(rest.split()[0])
    return pss / MIB, rss / MIB


def idle(root, seconds):
    """CPU of the tree as % of one core, and voluntary context switches per second, over `seconds`."""
    pids = tree(root)
    ticks, switches, began = cpu_ticks(pids), voluntary_switches(pids), time.monotonic()
    time.sleep(seconds)
    pids_after = tree(root)
    ticks_after, switches_after = cpu_ticks(pids_after), voluntary_switches(pids_after)
    elapsed = time.monotonic() - began
    used = sum(t - ticks.get(pid, 0) for pid, t in ticks_after.items()) / CLOCK_TICKS
    # Per thread: the engine's worker threads come and go, and a thread that ended took its count
    # with it, so only what the threads alive at the end did within the window is counted.
    woke = sum(n - switches.get(task, 0) for task, n in switches_after.items())
    return 100.0 * used / elapsed, woke / elapsed


# --- what is run ---------------------------------------------------------------------------------

class Display:
    """A private Xvfb, as tests/support/with-xvfb.sh starts one."""

    def __init__(self):
        ready_read, ready_write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(ready_write), "-screen", "0", "1920x1080x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(ready_write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(ready_write)
        with os.fdopen(ready_read) as ready:
            number = ready.readline().strip()
        if not number:
            raise Failed("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class Run:
    """One start of a program on its own display, timed through the probe's lines."""

    def __init__(self, command, route, home, probe, work):
        self.display = Display()
        self.log_path = os.path.join(work, "probe.log")
        self.commands = os.path.join(work, "commands")
        open(self.log_path, "w").close()
        if not os.path.exists(self.commands):
            os.mkfifo(self.commands, 0o600)
        env = {
            "DISPLAY": self.display.name,
            "GTK_MODULES": probe,
            "OB_PROBE_OUT": self.log_path,
            "OB_PROBE_VIEWS": str(VIEWS),
            "OB_PROBE_COMMANDS": self.commands,
            "OB_PROBE_ROUTE": route,
        }
        self.started = time.monotonic_ns()
        self.app = App(command[0], home=home, env=env, args=command[1:])
        self.seen = 0  # probe lines already consumed by wait_for

    def lines(self):
        return [line.split(" ", 2) for line in read(self.log_path).splitlines()]

    def wait_for(self, kind, detail=None):
        """The time (ns) of the next probe line of that kind (and detail) after those already met."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            lines = self.lines()
            for i in range(self.seen, len(lines)):
                if lines[i][1] == kind and (detail is None or (len(lines[i]) > 2 and lines[i][2] == detail)):
                    self.seen = i + 1
                    return int(lines[i][0])
            if self.app.proc.poll() is not None:
                break
            time.sleep(0.02)
        raise Failed(f"no '{kind} {detail or ''}' from {self.app.binary} (exit status {self.app.proc.poll()});\n"
                     f"probe: {read(self.log_path)[-2000:]}\noutput: {self.app.messages()[-20:]}\n"
                     f"{self.app.stderr[-3000:]}")

    def startup(self):
        """Milliseconds from process start to all first loads, and each view's first load by page."""
        done = self.wait_for("all-first-loads")
        views = {}
        for line in self.lines():
            if line[1] == "first-load":
                views[os.path.basename(line[2])] = (int(line[0]) - self.started) / 1e6
        return (done - self.started) / 1e6, views

    def navigate(self, url):
        """Request to load finished, and the engine's load started to finished, in ms."""
        try:  # without a reader (no probe) opening would block for ever
            fifo = os.open(self.commands, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            raise Failed(f"the probe does not read its commands: {error}") from error
        os.write(fifo, f"go {url}\n".encode())
        os.close(fifo)
        asked = self.wait_for("go", url)
        started = self.wait_for("started", url)
        finished = self.wait_for("finished", url)
        return (finished - asked) / 1e6, (finished - started) / 1e6

    def leave_window(self):
        """Puts the pointer beside the window. Xvfb has no window manager, so the keyboard follows the
        pointer: the window turns inactive, as when the user works in another program."""
        subprocess.run(["xdotool", "mousemove", "1900", "1070"], env=dict(os.environ, DISPLAY=self.display.name),
                       check=True)

    def stop(self):
        """Ends the program and every process it started, by their ids."""
        processes = tree(self.app.proc.pid)
        self.app.stop()
        for pid, started in processes.items():
            fields = stat_fields(pid)
            if pid != self.app.proc.pid and fields and fields[19] == started:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.display.close()


class Subject:
    def __init__(self, name, command, route):
        self.name, self.command, self.route = name, command, route


def measure(subject, probe, site, args):
    """A fresh-profile run with every figure, then a warm start on the same profile."""
    work = tempfile.mkdtemp(prefix=f"ob-bench-{subject.name}-")
    home = os.path.join(work, "home")
    figures = {}
    try:
        run = Run(subject.command, subject.route, home, probe, work)
        try:
            figures["start-up, fresh profile (ms)"], figures["views"] = run.startup()
            if args.background:
                run.leave_window()
            time.sleep(args.settle)
            figures["idle CPU (% of a core)"], figures["idle wakeups (voluntary switches/s)"] = idle(
                run.app.proc.pid, args.idle)
            figures["PSS after start-up (MiB)"], figures["RSS after start-up (MiB)"] = memory(run.app.proc.pid)
            trips = [run.navigate(site.url(f"/nav/{n % 5}.html")) for n in range(NAVIGATIONS)]
            figures["navigation, request to loaded (ms)"] = statistics.median(t[0] for t in trips)
            figures["navigation, engine started to loaded (ms)"] = statistics.median(t[1] for t in trips)
            time.sleep(args.settle)
            figures["PSS after navigating (MiB)"], figures["RSS after navigating (MiB)"] = memory(run.app.proc.pid)
        finally:
            run.stop()
        warm = Run(subject.command, subject.route, home, probe, work)
        try:
            figures["start-up, second start (ms)"], _ = warm.startup()
        finally:
            warm.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return figures


# --- the pages the browser view navigates to -----------------------------------------------------

def article(n):
    paragraphs = "".join(
        f"<p>Section {n}.{i}: a paragraph of ordinary text with a <a href=\"/nav/{(n + i) % 5}.html\">link</a>, "
        "long enough to wrap over a few lines of the browser area, as an article page would have it. "
        * 3 + "</p>" for i in range(40))
    return (f"<!doctype html><html><head><meta charset=\"utf-8\"><title>Page {n}</title>"
            "<link rel=\"stylesheet\" href=\"/nav/site.css\"></head><body>"
            f"<h1>Page {n}</h1><img src=\"/nav/figure.svg\" width=\"320\" height=\"160\" alt=\"\">"
            f"{paragraphs}<script>document.title += ' ready';</script></body></html>")


SITE_CSS = "body{font:16px/1.5 sans-serif;max-width:46em;margin:2em auto;color:#222}h1{color:#345}a{color:#06c}"
FIGURE_SVG = ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"160\">"
              "<rect width=\"320\" height=\"160\" fill=\"#cde\"/><circle cx=\"160\" cy=\"80\" r=\"60\" fill=\"#468\"/></svg>")


def site():
    """Five article pages with a shared stylesheet and figure, on 127.0.0.1."""
    pages = {f"/nav/{n}.html": ("text/html; charset=utf-8", article(n)) for n in range(5)}
    pages["/nav/site.css"] = ("text/css", SITE_CSS)
    pages["/nav/figure.svg"] = ("image/svg+xml", FIGURE_SVG)
    return LoopbackSite(pages)


# --- the report ----------------------------------------------------------------------------------

FIGURES = ["start-up, fresh profile (ms)", "start-up, second start (ms)", "idle CPU (% of a core)",
           "idle wakeups (voluntary switches/s)", "PSS after start-up (MiB)", "RSS after start-up (MiB)",
           "navigation, request to loaded (ms)", "navigation, engine started to loaded (ms)",
           "PSS after navigating (MiB)", "RSS after navigating (MiB)"]


def report(results, pairs):
    program, bare = results["program"], results["bare"]
    print(f"\n{pairs} pairs; medians, and the median of the pair ratios (program ÷ bare engine)\n")
    print(f"| {'figure':44} | {'program':>9} | {'bare':>9} | {'ratio':>6} |")
    print(f"|{'-' * 46}|{'-' * 11}|{'-' * 11}|{'-' * 8}|")
    for figure in FIGURES:
        ratios = [p[figure] / b[figure] for p, b in zip(program, bare) if b[figure] > 0]
        ratio = f"{statistics.median(ratios):6.2f}" if ratios else "     -"
        print(f"| {figure:44} | {statistics.median(p[figure] for p in program):9.2f} | "
              f"{statistics.median(b[figure] for b in bare):9.2f} | {ratio} |")
    print("\nEach view's first page loaded, fresh profile, ms after process start (medians):")
    for page in program[0]["views"]:
        mine = statistics.median(p["views"][page] for p in program)
        theirs = [b["views"][page] for b in bare if page in b["views"]]
        print(f"  {page:18} program {mine:8.1f}   bare {statistics.median(theirs) if theirs else float('nan'):8.1f}")


def loadavg():
    return " ".join(read("/proc/loadavg").split()[:3])


def isolated():
    """Whether this process's network has loopback only."""
    devices = [line.split(":")[0].strip() for line in read("/proc/self/net/dev").splitlines()[2:]]
    return devices == ["lo"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the program's executable (build/src/app/obrinthal-desktop)")
    parser.add_argument("--bare", required=True, help="the bare engine (build/tests/bench/engine/ob_bare_engine)")
    parser.add_argument("--probe", required=True, help="the probe (build/tests/bench/engine/libob_load_probe.so)")
    parser.add_argument("--pairs", type=int, default=10)
    parser.add_argument("--idle", type=float, default=60.0, help="idle window in seconds")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds after loading before measuring")
    parser.add_argument("--background", action="store_true",
                        help="idle with the window inactive, so no caret blinks and what is left is the programs' own work")
    args = parser.parse_args()
    if not isolated():
        sys.exit("compare.py: run it sealed off: tests/support/isolated.sh python3 " + " ".join(sys.argv))

    subjects = [Subject("program", [os.path.abspath(args.program)], "command"),
                Subject("bare", [os.path.abspath(args.bare), os.path.join(ROOT, "ui"), EXTENSION], "engine")]
    probe = os.path.abspath(args.probe)
    pages = site()
    results = {"program": [], "bare": []}
    load_start = loadavg()
    try:
        for pair in range(args.pairs):
            for subject in subjects if pair % 2 == 0 else reversed(subjects):
                figures = measure(subject, probe, pages, args)
                results[subject.name].append(figures)
                print(f"pair {pair + 1}/{args.pairs} {subject.name}: start-up "
                      f"{figures['start-up, fresh profile (ms)']:.0f} / {figures['start-up, second start (ms)']:.0f} ms, "
                      f"idle {figures['idle CPU (% of a core)']:.2f} %, "
                      f"PSS {figures['PSS after navigating (MiB)']:.0f} MiB, "
                      f"navigation {figures['navigation, request to loaded (ms)']:.1f} ms", file=sys.stderr, flush=True)
    except Failed as failure:
        sys.exit(f"compare.py: {failure}")
    print(f"load average (1, 5, 15 min): {load_start} at start, {loadavg()} at end; {os.cpu_count()} cores; "
          f"idle with the window {'inactive' if args.background else 'active'}")
    report(results, args.pairs)


if __name__ == "__main__":
    main()
