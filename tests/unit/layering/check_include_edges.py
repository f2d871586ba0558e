#!/usr/bin/env python3
"""Checks that the folders of the code include and link one another only along the edges of the table below.

The folders form one line with no arrow back up: the composition root (app) on top, then the
shortcuts, then the shell, the context and the updates, then the host, then base. Inside the host,
the platform code (gtk, hotkeys, updater, extensions, glib, fake) sits below nothing of the
application, and the platform folder plugs the services into the GTK host. A new edge fails here until
it is added to the table on purpose, and the table itself must stay free of cycles.

Every include counts, in either form, as the compiler finds it: a quoted name is looked for beside the
including file first (so "../shell/panel.h" reaches the shell), then below src; a name in angle
brackets is the program's own header when it names a file below src, and a system header otherwise.
The libraries that the folders' CMakeLists.txt define link one another along the same edges.

A few headers are private to the folders that implement them: the host's backend interface and its
runtime slot are for the host's own folders and the program's entry only. The application's folders
include no header of GTK, WebKit, X11 or curl: they run against the fake host in the unit tests.

Usage: check_include_edges.py <src folder>. Prints one line per offending include or link; exits 1 if any.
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

# Link edges the table does not allow that stand for now, each with its reason; a new one fails.
LINK_EXCEPTIONS = {
    ("shortcuts", "host/hotkeys"): "host/hotkey.h declares key_code_from_name and the hotkey text rule, "
    "but their display-independent key-code table is built in the hotkeys folder",
}

# The folders of application code, and the first folders of the headers they never include.
APPLICATION = {"app", "shortcuts", "shell", "context", "updates"}
PLATFORM_HEADERS = {
    "gtk": "GTK", "gdk": "GTK",
    "webkit2": "WebKit", "jsc": "WebKit",
    "X11": "X11",
    "curl": "curl",
}

# Header -> who may include it: a folder (with everything below it) or one file, as paths below src.
PRIVATE = {
    "host/backend.h": {"host", "app/main.cpp"},
}

SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
LIBRARY = re.compile(r'\badd_(?:library|executable)\s*\(\s*([\w.-]+)')
LINK = re.compile(r'\btarget_link_libraries\s*\(([^)]*)\)')


def folder_of(path):
    """The folder part of a path below src ("host/gtk" for "host/gtk/popups.h"); "" for none."""
    return path.rpartition("/")[0]


def may_include_private(includer, allowed):
    return any(includer == who or includer.startswith(who + "/") for who in allowed)


def normal(path):
    """A path below src with "." and ".." worked out ("shell/panel.h"), or None once it leaves src."""
    parts = []
    for part in path.split("/"):
        if part in ("", "."):
            continue
        if part == "..":
            if not parts:
                return None
            parts.pop()
        else:
            parts.append(part)
    return "/".join(parts)


def resolve(src, includer, name, quoted, ours):
    """The path below src that an include of name from includer reaches, or None for a header not ours."""
    if quoted:
        beside = normal(folder_of(includer) + "/" + name)
        if name.startswith(("./", "../")) or (beside is not None and (src / beside).is_file()):
            return beside
        below = normal(name)
        # Below src, a quoted name in one of our folders is ours even before the file exists.
        if below is not None and "/" in below and below.split("/")[0] in ours:
            return below
        return None
    below = normal(name)
    return below if below is not None and (src / below).is_file() else None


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
            quoted = match.group(1) is not None
            name = match.group(1) if quoted else match.group(2)
            written = f'"{name}"' if quoted else f"<{name}>"
            where = f"src/{includer}:{number}"
            included = resolve(src, includer, name, quoted, ours)
            if included is None:
                library = PLATFORM_HEADERS.get(name.split("/")[0])
                if library and here.split("/")[0] in APPLICATION:
                    problems.append(f"{where}: includes {written}, a header of {library}, in application code")
                continue
            there = folder_of(included)
            if included in PRIVATE and not may_include_private(includer, PRIVATE[included]):
                problems.append(f"{where}: includes {written}, which is private to "
                                + ", ".join(sorted(PRIVATE[included])))
            elif allowed is not None and there != here and there not in allowed:
                problems.append(f"{where}: includes {written}: {here} -> {there} is not an allowed edge")
    for folder in sorted(seen_folders - ALLOWED.keys()):
        problems.append(f"src/{folder}: a folder of code with no row in the table of allowed edges")
    return problems


def link_problems(src):
    """One text per link between the folders' libraries that crosses no allowed edge."""
    src = Path(src)
    folder_of_library = {}
    links = []
    for lists in sorted(src.rglob("CMakeLists.txt")):
        folder = lists.parent.relative_to(src).as_posix()
        # Comments may name libraries too; only the commands count.
        text = "\n".join(line.partition("#")[0] for line in lists.read_text(encoding="utf-8").splitlines())
        for match in LIBRARY.finditer(text):
            folder_of_library[match.group(1)] = folder
        for match in LINK.finditer(text):
            library, *linked = match.group(1).split()
            where = f"src/{folder}/CMakeLists.txt:{text.count(chr(10), 0, match.start()) + 1}"
            links.extend((where, folder, library, other) for other in linked)
    problems = []
    excepted = set()
    for where, folder, library, other in links:
        here, there = folder_of_library.get(library, folder), folder_of_library.get(other)
        # Keywords, packages and libraries built outside src are no edges between the folders.
        if there is None or there == here or there in ALLOWED.get(here, ()):
            continue
        if (here, there) in LINK_EXCEPTIONS:
            excepted.add((here, there))
            continue
        problems.append(f"{where}: {library} links {other}: {here} -> {there} is not an allowed edge")
    # An exception that nothing needs any more would let the link come back unnoticed.
    for here, there in sorted(LINK_EXCEPTIONS.keys() - excepted):
        problems.append(f"the link {here} -> {there} is excepted from the table, but no library makes it any more")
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
    problems += link_problems(argv[1])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
