#include "host/gtk/gtk_runtime.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#undef Status  // Xlib's macro would replace base::Status below

#include "base/log.h"
#include "host/glib/gobject.h"
#include "host/glib/resources.h"
#include "host/gtk/gtk_backend.h"

namespace host::gtk {
namespace {

struct Setup {
  App app;
  SetupCallback callback;
};

gboolean run_setup(gpointer data) {
  auto& setup = *static_cast<Setup*>(data);
  auto body = [&]() -> Status { return setup.callback ? setup.callback(setup.app) : base::ok(); };
  Status done = glib::guarded("the setup callback", body);
  if (!done) {
    base::print_stderr("setup of the application failed: " + done.error_text() + "\n");
    base::exit_process(101);
  }
  return G_SOURCE_REMOVE;
}

// Global shortcuts are X11 key grabs, so whenever an X display answers (XWayland in a Wayland
// session) the program runs as its client, even where GTK would pick Wayland. With no X display GTK
// picks what there is. A GDK_BACKEND the user set is left to decide.
void prefer_x11_when_reachable() {
  if (g_getenv("GDK_BACKEND") != nullptr) return;
  const char* name = g_getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return;
  // That it answers is all this asks: the connection closes at once.
  const std::unique_ptr<Display, glib::FreeWith<XCloseDisplay>> display(XOpenDisplay(name));
  if (!display) return;
  gdk_set_allowed_backends("x11");
}

}  // namespace

Status GtkRuntime::run(AppBuilder builder, Context context) {
  prefer_x11_when_reachable();
  // The desktop matches the window to the program's launcher by its identifier: the application id
  // on Wayland and the instance part of the X11 class come from the program name; the class part,
  // which GTK's start-up sets from the program name capitalised, is set after it.
  g_set_prgname(context.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display: GTK could not be initialised"};
  gdk_set_program_class(context.identifier.c_str());

  GtkBackend::Options options;
  options.command_handler = std::move(builder.command_handler);
  for (Plugin& plugin : builder.plugins) {
    if (auto* hotkeys = std::get_if<HotkeyPlugin>(&plugin)) options.hotkeys = std::move(*hotkeys);
    if (std::holds_alternative<UpdaterPlugin>(plugin)) options.updater = true;
  }
  options.services = services_;
  options.on_last_window_closed = [] { gtk_main_quit(); };
  auto backend = GtkBackend::create(std::move(context), std::move(options));
  if (!backend) return backend.error();

  // Setup comes first, before any window, view or page exists to call back; work other threads post
  // meanwhile waits in the queue until it returns.
  g_idle_add_full(G_PRIORITY_HIGH, &run_setup, new Setup{App(*backend), std::move(builder.setup)},
                  [](gpointer data) { delete static_cast<Setup*>(data); });
  gtk_main();

  // Closing the last window ends the application, whatever pop-ups are still open.
  (*backend)->queue().close();
  base::exit_process(0);
}

}  // namespace host::gtk
