#include "host/gtk/popups.h"

#include "host/gtk/host_window.h"

namespace host::gtk {
namespace {
constexpr int kDefaultWidth = 800, kDefaultHeight = 600;
}

gulong Popups::watch(WebKitWebView* opener, NewWindowHandler decide) {
  return glib::connect(
      opener, "create",
      [this, decide = std::move(decide)](WebKitWebView* from, WebKitNavigationAction* action) -> GtkWidget* {
        return create(from, action, decide);
      });
}

GtkWidget* Popups::create(WebKitWebView* opener, WebKitNavigationAction* action, const NewWindowHandler& decide) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  auto address = base::parse_url(uri ? uri : "");
  if (!address) return nullptr;
  // The engine fills the new view's window features only after this answer, so the handler sees
  // none; the window is sized from them when it is shown.
  if (decide(*address, WindowFeatures{}) != NewWindowDecision::Allow) return nullptr;

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
  open_.push_back(Popup{glib::keep(view), nullptr});
  watch(view, decide);
  glib::connect(view, "ready-to-show", [this](WebKitWebView* v) { show(v); });
  glib::connect(view, "close", [this](WebKitWebView* v) { close(v); });
  return GTK_WIDGET(view);  // the engine's reference; ours is in `open_`
}

void Popups::show(WebKitWebView* view) {
  auto popup = find(view);
  if (popup == open_.end() || popup->window) return;
  popup->window = glib::keep(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = popup->window.get();

  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  gtk_window_set_default_size(window, geometry.width > 0 ? geometry.width : kDefaultWidth,
                              geometry.height > 0 ? geometry.height : kDefaultHeight);
  if (geometry.x != 0 || geometry.y != 0) gtk_window_move(window, geometry.x, geometry.y);
  set_window_icons(window, icons_);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  glib::connect(window, "destroy", [this, view](GtkWidget*) { forget(view); });
  gtk_widget_show_all(GTK_WIDGET(window));
}

void Popups::close(WebKitWebView* view) {
  auto popup = find(view);
  if (popup == open_.end()) return;
  if (popup->window)
    gtk_widget_destroy(GTK_WIDGET(popup->window.get()));  // forgets it
  else
    forget(view);
}

void Popups::forget(WebKitWebView* view) {
  auto popup = find(view);
  if (popup == open_.end()) return;
  // A view that never got its window is closed here; one in a window went with it.
  if (!popup->window) gtk_widget_destroy(GTK_WIDGET(popup->view.get()));
  // Signals of the view and its window may still be running.
  glib::release_later(std::move(popup->view));
  glib::release_later(std::move(popup->window));
  open_.erase(popup);
}

void Popups::close_all() {
  while (!open_.empty()) close(open_.front().view.get());
}

std::list<Popups::Popup>::iterator Popups::find(WebKitWebView* view) {
  for (auto it = open_.begin(); it != open_.end(); ++it)
    if (it->view.get() == view) return it;
  return open_.end();
}

}  // namespace host::gtk
