#include "host/gtk/host_view.h"

namespace host::gtk {

HostView::HostView(std::string label, std::string window_label, glib::Owned<WebKitWebView> view,
                   glib::Owned<WebKitUserContentManager> content, LogicalPosition position)
    : label_(std::move(label)),
      window_label_(std::move(window_label)),
      view_(std::move(view)),
      content_(std::move(content)),
      position_(position) {
  // Until the engine has a frame at the view's current size (just after the view grew, or before
  // its first frame), it leaves the rest of the view unpainted, and whatever the screen showed there
  // before stays: a panel sliding away over a browser area that has just been widened would seem to
  // stand still until the page's new frame arrives. The engine's background colour fills those
  // pixels; the engine then draws its frame over it.
  track(view_.get(), glib::connect(view_.get(), "draw", [](GtkWidget* widget, cairo_t* cr) -> gboolean {
          GdkRGBA background;
          webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(widget), &background);
          gdk_cairo_set_source_rgba(cr, &background);
          cairo_paint(cr);
          return FALSE;
        }));
}

HostView::~HostView() {
  // A widget's dispose already drops its handlers.
  for (auto [instance, id] : connections_)
    if (g_signal_handler_is_connected(instance, id)) g_signal_handler_disconnect(instance, id);
}

}  // namespace host::gtk
