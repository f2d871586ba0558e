#include "host/gtk/host_window.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cmath>

#include "host/glib/resources.h"

namespace host::gtk {

namespace {

glib::Owned<GdkPixbuf> icon_pixbuf(const Icon& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
    return nullptr;
  glib::Bytes bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  return glib::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                               static_cast<int>(icon.height), static_cast<int>(icon.width) * 4));
}

}  // namespace

void set_x_background(GdkWindow* window, const GdkRGBA& colour) {
  if (!GDK_IS_X11_WINDOW(window)) return;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  XColor pixel{};
  const auto channel = [](double c) {
    return static_cast<unsigned short>(std::lround(std::clamp(c, 0.0, 1.0) * 65535));
  };
  pixel.red = channel(colour.red);
  pixel.green = channel(colour.green);
  pixel.blue = channel(colour.blue);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, GDK_WINDOW_XID(window), &attributes) == 0 ||
      XAllocColor(display, attributes.colormap, &pixel) == 0)
    return;
  XSetWindowBackground(display, GDK_WINDOW_XID(window), pixel.pixel);
}

void set_window_icons(GtkWindow* window, const std::vector<Icon>& icons) {
  std::vector<glib::Owned<GdkPixbuf>> pixbufs;
  glib::List list;
  for (const Icon& icon : icons) {
    if (auto pixbuf = icon_pixbuf(icon)) {
      list.reset(g_list_append(list.release(), pixbuf.get()));
      pixbufs.push_back(std::move(pixbuf));
    }
  }
  if (!list) return;
  gtk_window_set_icon_list(window, list.get());  // the window takes its own references
}

HostWindow::HostWindow(std::string label, const std::string& title, LogicalSize size, const std::vector<Icon>& icons,
                       EventSink on_event, std::function<void()> on_destroyed)
    : label_(std::move(label)),
      window_(glib::keep(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))),
      layout_(GTK_LAYOUT(gtk_layout_new(nullptr, nullptr))),
      on_event_(std::move(on_event)),
      on_destroyed_(std::move(on_destroyed)) {
  GtkWindow* w = window_.get();
  gtk_window_set_title(w, title.c_str());
  gtk_window_set_default_size(w, static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
  set_window_icons(w, icons);
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(layout_));

  on("realize", [this](GtkWidget* widget) {
    filtered_.reset(GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget))));
    gdk_window_add_filter(filtered_.get(), &HostWindow::filter_focus, this);
    // The window is shown when it is made, and GTK paints it first once setup has created the views:
    // meanwhile, and wherever GTK has not painted yet, the X server shows the window's background. X
    // windows have none (the screen's old content shows: black at start), so it is plain white, the
    // engine's own page background.
    set_x_background(filtered_.get(), GdkRGBA{1.0, 1.0, 1.0, 1.0});
  });
  on("configure-event", [this](GtkWidget*, GdkEventConfigure* e) -> gboolean {
    const auto scale = static_cast<uint32_t>(gtk_widget_get_scale_factor(GTK_WIDGET(window_.get())));
    const PhysicalSize now{static_cast<uint32_t>(std::max(e->width, 0)) * scale,
                           static_cast<uint32_t>(std::max(e->height, 0)) * scale};
    if (!last_size_ || last_size_->width != now.width || last_size_->height != now.height) {
      last_size_ = now;
      on_event_(WindowEvent{WindowEventKind::Resized, now, scale_factor()});
    }
    const std::pair<int, int> position{e->x, e->y};
    if (last_position_ && *last_position_ != position)
      on_event_(WindowEvent{WindowEventKind::Moved, now, scale_factor()});
    last_position_ = position;
    return FALSE;
  });
  on("notify::scale-factor", [this](GtkWindow*, GParamSpec*) {
    on_event_(WindowEvent{WindowEventKind::ScaleFactorChanged, inner_size(), scale_factor()});
  });
  on("notify::is-active", [this](GtkWindow*, GParamSpec*) { report_focus(); });
  on("delete-event", [this](GtkWidget*, GdkEvent*) -> gboolean {
    on_event_(WindowEvent{WindowEventKind::CloseRequested, inner_size(), scale_factor()});
    return FALSE;  // the window closes
  });
  on("destroy", [this](GtkWidget*) {
    if (destroyed_) return;
    destroyed_ = true;
    on_event_(WindowEvent{WindowEventKind::Destroyed, {}, 1.0});
    on_destroyed_();
  });

  last_size_ = inner_size();
  gtk_widget_show(GTK_WIDGET(layout_));
  gtk_widget_show(GTK_WIDGET(w));
}

HostWindow::~HostWindow() {
  recheck_focus_.reset();
  if (filtered_) gdk_window_remove_filter(filtered_.get(), &HostWindow::filter_focus, this);
  // No report from a window the host itself takes down.
  handlers_.clear();
  gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

PhysicalSize HostWindow::inner_size() const {
  int width = 0, height = 0;
  gtk_window_get_size(window_.get(), &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
  return PhysicalSize{static_cast<uint32_t>(std::max(width, 0) * scale),
                      static_cast<uint32_t>(std::max(height, 0) * scale)};
}

double HostWindow::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_.get())); }

bool HostWindow::focused() const { return gtk_window_is_active(window_.get()) || held_by_grab_; }

void HostWindow::set_title(const std::string& title) { gtk_window_set_title(window_.get(), title.c_str()); }

void HostWindow::report_focus() {
  const bool now = focused();
  if (now == reported_focus_) return;
  reported_focus_ = now;
  on_event_(WindowEvent{now ? WindowEventKind::Focused : WindowEventKind::Unfocused, inner_size(), scale_factor()});
}

// When a passive key grab activates, X moves the focus to the grabbing window for as long as the
// key is held (focus-out with mode NotifyGrab) and GTK reports the window inactive. The focus comes
// back with the release (focus-in, NotifyUngrab), so the window keeps counting as focused meanwhile.
// Runs before GDK turns the X event into its own; GDK selects the focus events of XInput 2, and the
// core ones arrive where it does not.
GdkFilterReturn HostWindow::filter_focus(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  const XEvent* e = static_cast<const XEvent*>(xevent);
  bool focus_in = false;
  int mode = 0, detail = 0;
  if (e->type == FocusIn || e->type == FocusOut) {
    focus_in = e->type == FocusIn;
    mode = e->xfocus.mode;
    detail = e->xfocus.detail;
  } else if (e->type == GenericEvent && e->xcookie.data &&
             (e->xcookie.evtype == XI_FocusIn || e->xcookie.evtype == XI_FocusOut)) {
    const auto* xi = static_cast<const XIFocusInEvent*>(e->xcookie.data);
    focus_in = e->xcookie.evtype == XI_FocusIn;
    mode = xi->mode;  // XINotifyGrab and the others share the core values
    detail = xi->detail;
  } else {
    return GDK_FILTER_CONTINUE;
  }
  if (detail == NotifyInferior || detail == NotifyPointer || detail == NotifyPointerRoot || detail == NotifyDetailNone)
    return GDK_FILTER_CONTINUE;
  const bool held = !focus_in && mode == NotifyGrab;
  if (held == self->held_by_grab_) return GDK_FILTER_CONTINUE;
  self->held_by_grab_ = held;
  // GTK may leave the window's active state as it was (the focus moved away while the key was held,
  // and GTK ignores focus changes during a grab), so nothing else would report the change.
  if (!self->recheck_focus_) {
    self->recheck_focus_.reset(g_idle_add(
        [](gpointer data) -> gboolean {
          auto* window = static_cast<HostWindow*>(data);
          window->recheck_focus_.ended();
          if (!window->destroyed_) window->report_focus();
          return G_SOURCE_REMOVE;
        },
        self));
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace host::gtk
