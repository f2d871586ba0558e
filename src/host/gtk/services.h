#pragma once
// How the GTK backend gets the services it forwards to. Their interfaces are the host's own
// (host/plugins.h); the global-shortcut service and the self-update service live in their own
// folders and plug in here.

#include <functional>
#include <memory>

#include "host/host.h"

namespace host::gtk {

// Makes the shortcut service; it reports every press and release to `on_event` on the main thread.
// Gives nothing when the session has no place for global shortcuts.
using HotkeyServiceFactory =
    std::function<std::unique_ptr<HotkeyService>(std::function<void(const Hotkey&, HotkeyState)> on_event)>;

// Makes an updater from the application's context (its updater settings and version).
using UpdaterFactory = std::function<Result<std::unique_ptr<Updater>>(const Context&)>;

struct Services {
  HotkeyServiceFactory hotkeys;  // empty: global shortcuts unavailable
  UpdaterFactory updater;        // empty: updater unavailable
};

}  // namespace host::gtk
