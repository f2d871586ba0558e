#pragma once
// X11 input for the tests: give a window the focus, hold a key under a passive grab on the root
// window (as a global shortcut does). Xvfb has no window manager, so tests move the focus
// themselves.

#include <gtk/gtk.h>

namespace hosttest {

void x_focus(GtkWindow* window);

// Grabs `keysym_name` ("F9") on the root window for as long as it lives.
class RootKeyGrab {
 public:
  explicit RootKeyGrab(const char* keysym_name);
  ~RootKeyGrab();
  RootKeyGrab(const RootKeyGrab&) = delete;
  RootKeyGrab& operator=(const RootKeyGrab&) = delete;

 private:
  unsigned keycode_;
};

}  // namespace hosttest
