#!/usr/bin/env python3
"""Checks that the folders of the code include one another only along the edges of the table below.

The folders form one line with no arrow back up: the composition root (app) on top, then the
shortcuts, then the shell, the context and the updates, then the host, then base. Inside the host,
the platform code (gtk, hotkeys, updater, extensions, glib, fake) sits below nothing of the
application, and the platform folder plugs the services into the GTK host. A new edge fails here until
it is added to the table on purpose, and the table itself must stay free of cycles.

A few headers are private to the folders that implement them: the host's backend interface and its
runtime slot are for the host's own folders and the program's entry only.

Usage: check_include_edges.py <src folder>. Prints one line per offending include; exits 1 if any.
"""

import re
import sys
from pathlib import Path

# Folder -> the other folders its files may include. A folder is a path below src ("host/gtk").
ALLOWED = {
    "app": {"shortcuts", "shell", "context", "updates", "host", "host/platform", "base"},
    "shortcuts": {"shell", "host", "base"},
    "shell": {"host", "base"},
    "context": {"host", "base"},
    "updates": {"host", "base"},
    "host": {"base"},
    "host/platform": {"host", "host/gtk", "host/hotkeys", "host/updater", "base"},
    "host/gtk": {"host", "host/extensions", "host/glib", "base"},
    "host/fake": {"host", "base"},
    "host/hotkeys": {"host", "host/glib", "base"},
    "host/updater": {"host", "base"},
    "host/extensions": {"host/glib", "base"},
    "host/glib": {"base"},
    "base": set(),
}

# Header -> who may include it: a folder (with everything below it) or one file, as paths below src.
PRIVATE = {
    "host/backend.h": {"host", "app/main.cpp"},
}

SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The folder part of a path below src ("host/gtk" for "host/gtk/popups.h"); "" for none."""
    return path.rpartition("/")[0]


def may_include_private(includer, allowed):
    return any(includer == who or includer.startswith(who + "/") for who in allowed)


def include_problems(src):
    """One text per include that crosses no allowed edge, and per source folder the table lacks."""
    src = Path(src)
    ours = {p.name for p in src.iterdir() if p.is_dir()} | {folder.split("/")[0] for folder in ALLOWED}
    problems = []
    seen_folders = set()
    for file in sorted(src.rglob("*")):
        if not file.is_file() or file.suffix not in SOURCE_SUFFIXES:
            continue
        includer = file.relative_to(src).as_posix()
        here = folder_of(includer)
        seen_folders.add(here)
        allowed = ALLOWED.get(here)
        for number, line in enumerate(file.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            there = folder_of(included)
            # A bare name is a neighbour or a generated file; another first folder is not ours.
            if not there or there.split("/")[0] not in ours:
                continue
            where = f"src/{includer}:{number}"
            if included in PRIVATE and not may_include_private(includer, PRIVATE[included]):
                problems.append(f"{where}: includes \"{included}\", which is private to "
                                + ", ".join(sorted(PRIVATE[included])))
            elif allowed is not None and there != here and there not in allowed:
                problems.append(f"{where}: includes \"{included}\": {here} -> {there} is not an allowed edge")
    for folder in sorted(seen_folders - ALLOWED.keys()):
        problems.append(f"src/{folder}: a folder of code with no row in the table of allowed edges")
    return problems


def table_cycle(table):
    """A cycle of the table as a list of folders (first one repeated at the end), or None."""
    state = {}

    def visit(folder, path):
        state[folder] = "open"
        for target in sorted(table.get(folder, ())):
            if state.get(target) == "open":
                return path[path.index(target):] + [target]
            if target not in state:
                found = visit(target, path + [target])
                if found:
                    return found
        state[folder] = "done"
        return None

    for folder in sorted(table):
        if folder not in state:
            found = visit(folder, [folder])
            if found:
                return found
    return None


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = []
    cycle = table_cycle(ALLOWED)
    if cycle:
        problems.append("the table of allowed edges has a cycle: " + " -> ".join(cycle))
    problems += include_problems(argv[1])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
