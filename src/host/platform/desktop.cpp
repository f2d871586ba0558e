/*
 * Assembles the desktop runtime as a GTK runtime given two service makers. One builds the X11
 * global-shortcut service on the default GDK display and attaches the runtime's event handler to
 * it. The other is the updater maker, by default context_updater, which builds the update service
 * from the context's updater settings and running version.
 */
#include "host/platform/desktop.h"

#include <gdk/gdk.h>

#include "base/log.h"
#include "host/gtk/gtk_runtime.h"
#include "host/hotkeys/hotkey_service.h"
#include "host/updater/update_service.h"

namespace host::platform {

Result<std::unique_ptr<Updater>> context_updater(const Context& context) {
  auto service = updater::UpdateService::create(context.updater, context.version);
  // An error from UpdateService::create is passed on unchanged as this result's error.
  if (!service) return service.error();
  return std::unique_ptr<Updater>(std::move(*service));
}

std::shared_ptr<Runtime> desktop_runtime(UpdaterMaker updater) {
  gtk::Services services;
  services.hotkeys = [](std::function<void(const Hotkey&, HotkeyState)> on_event) -> std::unique_ptr<HotkeyService> {
    auto service = hotkeys::X11HotkeyService::create(gdk_display_get_default());
    if (!service) {
      // Said once, at start: the shortcuts stay off for the whole run, whatever has the focus.
      base::log_line(
          "keyboard shortcuts are off: they need an X11 display (an X11 session or XWayland), "
          "and none is reachable");
      // When no X11 display is reachable, this maker hands back a null service instead of an
      // error.
      return nullptr;
    }
    (*service)->set_handler(std::move(on_event));
    return std::move(*service);
  };
  services.updater = std::move(updater);
  return std::make_shared<gtk::GtkRuntime>(std::move(services));
}

}  // namespace host::platform
