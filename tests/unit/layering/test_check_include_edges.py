#!/usr/bin/env python3
"""The include-edge check must flag each kind of fault it exists for, and pass a sound tree."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import check_include_edges  # noqa: E402

# A small tree in the program's shape, every include along an allowed edge.
SOUND_TREE = {
    "app/main.cpp": '#include "app/startup.h"\n#include "host/backend.h"\n#include "host/platform/desktop.h"\n',
    "app/startup.h": '#include "host/host.h"\n',
    "app/startup.cpp": '#include "app/startup.h"\n#include "shortcuts/editor.h"\n#include "updates/updates.h"\n',
    "shortcuts/editor.h": '#include "host/host.h"\n#include "shell/panel.h"\n',
    "shell/panel.h": '#include <string>\n#include "base/result.h"\n#include "host/host.h"\n',
    "updates/updates.h": '#include "host/host.h"\n',
    "host/host.h": '#include "base/result.h"\n',
    "host/backend.h": '#include "host/host.h"\n',
    "host/gtk/gtk_backend.h": '#include "host/backend.h"\n#include "host/glib/gobject.h"\n',
    "host/glib/gobject.h": '#include "base/result.h"\n',
    "host/platform/desktop.h": '#include "host/backend.h"\n#include "host/gtk/gtk_backend.h"\n',
    "base/result.h": '#include <variant>\n',
    # A neighbour or a generated file by bare name, and a library's header in quotes: not edges.
    "base/json.cpp": '#include "json_table.h"\n#include "nlohmann/json.hpp"\n',
}


def problems_with(changes):
    tree = dict(SOUND_TREE)
    tree.update(changes)
    with tempfile.TemporaryDirectory() as folder:
        for path, text in tree.items():
            file = Path(folder, path)
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_text(text, encoding="utf-8")
        return check_include_edges.include_problems(folder)


class IncludeEdges(unittest.TestCase):
    def test_a_sound_tree_passes(self):
        self.assertEqual(problems_with({}), [])

    def test_each_fault_is_named_with_its_file_and_line(self):
        cases = [
            # An arrow back up: the shell reaching the composition root or the shortcuts.
            ("shell/navigation.cpp", '#include <string>\n#include "app/startup.h"\n',
             'src/shell/navigation.cpp:2: includes "app/startup.h": shell -> app is not an allowed edge'),
            ("shell/themes.cpp", '#include "shortcuts/editor.h"\n',
             'src/shell/themes.cpp:1: includes "shortcuts/editor.h": shell -> shortcuts is not an allowed edge'),
            # The host knowing the application.
            ("host/commands.cpp", '#include "context/context.h"\n',
             'src/host/commands.cpp:1: includes "context/context.h": host -> context is not an allowed edge'),
            # Application code reaching a platform past the host's interface.
            ("updates/updates.cpp", '  #  include "host/gtk/gtk_backend.h"\n',
             'src/updates/updates.cpp:1: includes "host/gtk/gtk_backend.h": updates -> host/gtk is not an allowed edge'),
            # The test host reaching the real one.
            ("host/fake/fake_host.h", '#include "host/gtk/gtk_backend.h"\n',
             'src/host/fake/fake_host.h:1: includes "host/gtk/gtk_backend.h": host/fake -> host/gtk is not an allowed edge'),
            # The private backend header outside the host and the program's entry.
            ("app/startup.cpp", '#include "app/startup.h"\n#include "host/backend.h"\n',
             'src/app/startup.cpp:2: includes "host/backend.h", which is private to app/main.cpp, host'),
            ("shell/panel.cpp", '#include "host/backend.h"\n',
             'src/shell/panel.cpp:1: includes "host/backend.h", which is private to app/main.cpp, host'),
            # A folder of code that the table does not place.
            ("widgets/button.cpp", '#include "base/result.h"\n',
             "src/widgets: a folder of code with no row in the table of allowed edges"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                self.assertEqual(problems_with({path: text}), [expected])

    def test_the_programs_table_has_no_cycle(self):
        self.assertIsNone(check_include_edges.table_cycle(check_include_edges.ALLOWED))

    def test_a_table_with_an_arrow_back_up_has_a_cycle(self):
        table = {"app": {"shell"}, "shell": {"host"}, "host": {"base", "shell"}, "base": set()}
        self.assertEqual(check_include_edges.table_cycle(table), ["shell", "host", "shell"])


if __name__ == "__main__":
    unittest.main()
