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
    "shortcuts/keys.h": '#include <host/hotkey.h>\n#include "../base/result.h"\n',
    "shell/panel.h": '#include <string>\n#include "base/result.h"\n#include "host/host.h"\n',
    "updates/updates.h": '#include "host/host.h"\n',
    "host/host.h": '#include "base/result.h"\n',
    "host/backend.h": '#include "host/host.h"\n',
    "host/hotkey.h": '#include <string>\n',
    "host/gtk/gtk_backend.h": '#include "host/backend.h"\n#include "host/glib/gobject.h"\n',
    # Below the application, the platform's own headers; beside the file and one folder up, by path.
    "host/gtk/host_view.cpp": '#include <gtk/gtk.h>\n#include <X11/Xlib.h>\n#include "./gtk_backend.h"\n'
                              '#include "../backend.h"\n#include <host/glib/gobject.h>\n',
    "host/glib/gobject.h": '#include "base/result.h"\n',
    "host/platform/desktop.h": '#include "host/backend.h"\n#include "host/gtk/gtk_backend.h"\n',
    "base/result.h": '#include <variant>\n',
    # A neighbour or a generated file by bare name, and a library's header in quotes: not edges.
    "base/json.cpp": '#include "json_table.h"\n#include "nlohmann/json.hpp"\n',
    # A system header in angle brackets whose name could be a folder of ours, and one the system
    # finds beside a header of ours by name.
    "base/paths.cpp": '#include <shell/no_such_header.h>\n#include <json.h>\n',
    # The libraries of the folders, each linking along an allowed edge, with a package, a library
    # built outside src and a commented-out link that are no edges between the folders.
    "app/CMakeLists.txt": "add_library(ob_app STATIC startup.cpp)\n"
                          "target_link_libraries(ob_app PUBLIC ob_shortcuts ob_updates ob_pages)\n"
                          "add_executable(program main.cpp)\n"
                          "target_link_libraries(program PRIVATE ob_app ob_host_platform)\n",
    "shortcuts/CMakeLists.txt": "# target_link_libraries(ob_shortcuts PUBLIC ob_app) would point back up\n"
                                "add_library(ob_shortcuts STATIC editor.cpp)\n"
                                "target_link_libraries(ob_shortcuts\n  PUBLIC ob_shell\n  ob_host_api ob_host_key_codes)\n",
    # The one link the check excepts from the table, as the program makes it.
    "host/hotkeys/CMakeLists.txt": "add_library(ob_host_key_codes STATIC key_codes.cpp)\n"
                                   "target_link_libraries(ob_host_key_codes PUBLIC ob_host_api)\n",
    "shell/CMakeLists.txt": "add_library(ob_shell STATIC panel.cpp)\ntarget_link_libraries(ob_shell PUBLIC ob_host_api)\n",
    "updates/CMakeLists.txt": "add_library(ob_updates STATIC updates.cpp)\n"
                              "target_link_libraries(ob_updates PUBLIC ob_host_api)\n",
    "host/CMakeLists.txt": "add_library(ob_host_api INTERFACE)\ntarget_link_libraries(ob_host_api INTERFACE ob_base)\n",
    "host/gtk/CMakeLists.txt": "add_library(ob_host_gtk STATIC host_view.cpp)\n"
                               "target_link_libraries(ob_host_gtk PUBLIC ob_host_api ob_host_glib PkgConfig::OB_GTK)\n",
    "host/glib/CMakeLists.txt": "add_library(ob_host_glib STATIC gobject.cpp)\n"
                                "target_link_libraries(ob_host_glib PUBLIC ob_base)\n",
    "host/extensions/CMakeLists.txt": "add_library(ob_host_extensions STATIC runtime.cpp)\n",
    "host/platform/CMakeLists.txt": "add_library(ob_host_platform STATIC desktop.cpp)\n"
                                    "target_link_libraries(ob_host_platform PUBLIC ob_host_api PRIVATE ob_host_gtk)\n",
    "base/CMakeLists.txt": "add_library(ob_base STATIC json.cpp)\n"
                           "target_link_libraries(ob_base PUBLIC nlohmann_json::nlohmann_json PRIVATE ICU::uc)\n",
}


def problems_with(changes):
    tree = dict(SOUND_TREE)
    tree.update(changes)
    with tempfile.TemporaryDirectory() as folder:
        for path, text in tree.items():
            file = Path(folder, path)
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_text(text, encoding="utf-8")
        return check_include_edges.include_problems(folder) + check_include_edges.link_problems(folder)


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
            # The same edges in the include forms the compiler finds as well: in angle brackets,
            # and by a path from the including file.
            ("base/log.cpp", '#include <vector>\n#include <shortcuts/keys.h>\n',
             'src/base/log.cpp:2: includes <shortcuts/keys.h>: base -> shortcuts is not an allowed edge'),
            ("base/log.cpp", '#include "../shortcuts/keys.h"\n',
             'src/base/log.cpp:1: includes "../shortcuts/keys.h": base -> shortcuts is not an allowed edge'),
            ("base/log.cpp", '#include "./../shortcuts/./keys.h"\n',
             'src/base/log.cpp:1: includes "./../shortcuts/./keys.h": base -> shortcuts is not an allowed edge'),
            ("shell/panel.cpp", '#include <host/backend.h>\n',
             'src/shell/panel.cpp:1: includes <host/backend.h>, which is private to app/main.cpp, host'),
            ("shell/panel.cpp", '#include "../host/backend.h"\n',
             'src/shell/panel.cpp:1: includes "../host/backend.h", which is private to app/main.cpp, host'),
            ("host/gtk/popups.cpp", '#include "../../shell/panel.h"\n',
             'src/host/gtk/popups.cpp:1: includes "../../shell/panel.h": host/gtk -> shell is not an allowed edge'),
            ("host/gtk/popups.cpp", '#include<shell/panel.h>\n',
             'src/host/gtk/popups.cpp:1: includes <shell/panel.h>: host/gtk -> shell is not an allowed edge'),
            # A header of the desktop's libraries in application code, in either form.
            ("shell/panel.cpp", '#include <gtk/gtk.h>\n',
             'src/shell/panel.cpp:1: includes <gtk/gtk.h>, a header of GTK, in application code'),
            ("app/startup.cpp", '#include "app/startup.h"\n#include <webkit2/webkit2.h>\n',
             'src/app/startup.cpp:2: includes <webkit2/webkit2.h>, a header of WebKit, in application code'),
            ("shortcuts/registration.cpp", '#include <X11/Xlib.h>\n',
             'src/shortcuts/registration.cpp:1: includes <X11/Xlib.h>, a header of X11, in application code'),
            ("updates/updates.cpp", '#include "curl/curl.h"\n',
             'src/updates/updates.cpp:1: includes "curl/curl.h", a header of curl, in application code'),
            ("context/window_icon.cpp", '#include <gdk/gdk.h>\n',
             'src/context/window_icon.cpp:1: includes <gdk/gdk.h>, a header of GTK, in application code'),
            # The folders' libraries linking past the table: back up, and one platform folder to
            # another that only the GTK host uses.
            ("shell/CMakeLists.txt", "add_library(ob_shell STATIC panel.cpp)\n"
             "target_link_libraries(ob_shell PUBLIC ob_host_api\n  ob_shortcuts)\n",
             "src/shell/CMakeLists.txt:2: ob_shell links ob_shortcuts: shell -> shortcuts is not an allowed edge"),
            ("host/gtk/CMakeLists.txt", "add_library(ob_host_gtk STATIC host_view.cpp)\n"
             "target_link_libraries(ob_host_gtk PRIVATE ob_shell)\n",
             "src/host/gtk/CMakeLists.txt:2: ob_host_gtk links ob_shell: host/gtk -> shell is not an allowed edge"),
            ("host/platform/CMakeLists.txt", "add_library(ob_host_platform STATIC desktop.cpp)\n"
             "target_link_libraries(ob_host_platform PRIVATE ob_host_gtk ob_host_extensions)\n",
             "src/host/platform/CMakeLists.txt:2: ob_host_platform links ob_host_extensions: "
             "host/platform -> host/extensions is not an allowed edge"),
            # The excepted link gone, with its exception still in the table.
            ("shortcuts/CMakeLists.txt", "add_library(ob_shortcuts STATIC editor.cpp)\n"
             "target_link_libraries(ob_shortcuts PUBLIC ob_shell ob_host_api)\n",
             "the link shortcuts -> host/hotkeys is excepted from the table, but no library makes it any more"),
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
