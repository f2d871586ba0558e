#pragma once
// One top-level window of the application: a GtkWindow holding a GtkLayout in which the child views
// are placed in logical pixels. GtkLayout asks for no size of its own, so views placed beyond the
// window's edge never raise the window's minimum size.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/glib/gobject.h"
#include "host/glib/resources.h"
#include "host/host.h"

namespace host::gtk {

class HostWindow {
 public:
  using EventSink = std::function<void(const WindowEvent&)>;

  // Shows the window at once. `on_event` receives every window event; `on_destroyed` is called once
  // when the window goes, however that happens.
  HostWindow(std::string label, const std::string& title, LogicalSize size, const std::vector<Icon>& icons,
             EventSink on_event, std::function<void()> on_destroyed);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkLayout* layout() const { return layout_; }

  PhysicalSize inner_size() const;
  double scale_factor() const;
  // GTK's own toplevel focus, except that a keyboard grab (a global shortcut held down) does not
  // take the focus away.
  bool focused() const;
  void set_title(const std::string& title);

 private:
  static GdkFilterReturn filter_focus(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  // Reports Focused or Unfocused when focused() has changed since the last report.
  void report_focus();
  // Connects `fn` to `signal` of the window for as long as this record lives.
  template <class F>
  void on(const char* signal, F fn) {
    handlers_.emplace_back(window_.get(), glib::connect(window_.get(), signal, std::move(fn)));
  }

  std::string label_;
  glib::Owned<GtkWindow> window_;
  GtkLayout* layout_;  // owned by the window
  glib::Owned<GdkWindow> filtered_;
  std::vector<glib::Connection> handlers_;
  EventSink on_event_;
  std::function<void()> on_destroyed_;
  bool destroyed_ = false;
  bool held_by_grab_ = false;
  glib::SourceId recheck_focus_;  // an idle source that reports the focus once GTK has handled a focus event
  bool reported_focus_ = false;
  std::optional<PhysicalSize> last_size_;
  std::optional<std::pair<int, int>> last_position_;
};

// Has the X server fill what it uncovers of the X window (mapped, grown, exposed) with `colour`
// until the client paints there. Unlike painting in GTK's draw, which runs before every frame, the
// server fills only pixels that nothing has drawn yet. A window of another GDK backend keeps its
// background.
void set_x_background(GdkWindow* window, const GdkRGBA& colour);

// Gives the window the icon at every size there is, so that the desktop never scales one up; an
// image whose size and bytes disagree is left out.
void set_window_icons(GtkWindow* window, const std::vector<Icon>& icons);

}  // namespace host::gtk
