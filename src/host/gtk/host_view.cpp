#include "host/gtk/host_view.h"

namespace host::gtk {

HostView::HostView(std::string label, std::string window_label, glib::Owned<WebKitWebView> view,
                   glib::Owned<WebKitUserContentManager> content, LogicalPosition position)
    : label_(std::move(label)),
      window_label_(std::move(window_label)),
      view_(std::move(view)),
      content_(std::move(content)),
      position_(position) {}

HostView::~HostView() {
  // A widget's dispose already drops its handlers.
  for (auto [instance, id] : connections_)
    if (g_signal_handler_is_connected(instance, id)) g_signal_handler_disconnect(instance, id);
}

}  // namespace host::gtk
