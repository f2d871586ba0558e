/*
 * Drives the X server directly for tests. It moves input focus with XSetInputFocus, clicks through
 * the xdotool command, and holds a passive grab of one key, under any modifiers, on the root
 * window for as long as a RootKeyGrab lives. All calls use the default GDK display's connection.
 * The focus and grab calls end with XSync, so the server has handled them before they return.
 */
#include "x11_input.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace hosttest {
namespace {
Display* xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
}  // namespace

void x_focus(GtkWindow* window) {
  XSetInputFocus(xdisplay(), gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))), RevertToParent,
                 CurrentTime);
  XSync(xdisplay(), False);
}

bool x_click(int x, int y, int button) {
  const std::string command = "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click " +
                              std::to_string(button) + " mousemove restore";
  // Any non-zero status counts as failure, including a shell or xdotool that could not run; the
  // trailing "mousemove restore" moves the pointer back.
  return std::system(command.c_str()) == 0;
}

RootKeyGrab::RootKeyGrab(const char* keysym_name)
    : keycode_(XKeysymToKeycode(xdisplay(), XStringToKeysym(keysym_name))) {
  XGrabKey(xdisplay(), static_cast<int>(keycode_), AnyModifier, DefaultRootWindow(xdisplay()), False, GrabModeAsync,
           GrabModeAsync);
  XSync(xdisplay(), False);
}

RootKeyGrab::~RootKeyGrab() {
  XUngrabKey(xdisplay(), static_cast<int>(keycode_), AnyModifier, DefaultRootWindow(xdisplay()));
  XSync(xdisplay(), False);
}

}  // namespace hosttest
