#pragma once
// X11 input for the tests: give a window the focus, click at a point, hold a key under a passive
// grab on the root window (as a global shortcut does). Xvfb has no window manager, so tests move the focus
// themselves.

#include <gtk/gtk.h>

namespace hosttest {

void x_focus(GtkWindow* window);

// Clicks `button` (1 left, 3 right) at a point of the screen as the user would, then puts the
// pointer back where it was, so that no later test finds it over its window.
bool x_click(int x, int y, int button);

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
