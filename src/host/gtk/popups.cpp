#include "host/gtk/popups.h"

#include <algorithm>
#include <string_view>

#include "host/gtk/downloads.h"
#include "host/gtk/host_window.h"

namespace host::gtk {
namespace {

// What a browser gives a window that names no size.
constexpr int kDefaultWidth = 1024, kDefaultHeight = 768;
// Smaller than this, a page asked for a window nobody could use or see.
constexpr int kMinWidth = 200, kMinHeight = 150;
// From the opener's corner, so that its title and toolbar stay in sight.
constexpr int kOffset = 40;

// The screen's usable area (without panels and docks) where `near` stands, or the first screen's.
GdkRectangle work_area(GtkWindow* near) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (near && gtk_widget_get_realized(GTK_WIDGET(near)))
    monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(near)));
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, kDefaultWidth, kDefaultHeight};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// One side of the window: the page's wish or the default, at least the minimum, at most the screen.
int clamp_extent(int requested, int fallback, int minimum, int available) {
  return std::min(std::max(requested > 0 ? requested : fallback, minimum), available);
}

// Where a window of `extent` starts on one axis: offset from the opener, inside the work area.
int clamp_start(int opener, int extent, int area_start, int area_extent) {
  return std::max(std::min(opener + kOffset, area_start + area_extent - extent), area_start);
}

}  // namespace

gulong Popups::watch(WebKitWebView* opener, NewWindowHandler decide, std::shared_ptr<NavigationGuard> guard) {
  return glib::connect(opener, "create",
                       [this, decide = std::move(decide), guard = std::move(guard)](
                           WebKitWebView* from, WebKitNavigationAction* action) -> GtkWidget* {
                         return create(from, action, decide, *guard);
                       });
}

GtkWidget* Popups::create(WebKitWebView* opener, WebKitNavigationAction* action, const NewWindowHandler& decide,
                          const NavigationGuard& guard) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // A window opened with no address (a bare window.open()) starts as an empty page of its opener's,
  // which the opener then sends somewhere or writes into: it is judged by the opener's address.
  if (!uri || !*uri) uri = webkit_web_view_get_uri(opener);
  auto address = base::parse_url(uri ? uri : "");
  if (!address || !guard.allows_new_window(*address)) return nullptr;
  // The engine fills the new view's window features only after this answer, so the handler sees
  // none; the window is sized from them when it is shown.
  if (decide(*address, WindowFeatures{}) != NewWindowDecision::Allow) return nullptr;

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
  if (saves_downloads(opener)) save_downloads_of(view);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(opener));
  GtkWindow* opener_window = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  Popup popup{glib::keep(view), nullptr, std::make_unique<glib::WeakRef<GtkWindow>>(opener_window)};
  // A link, a form or the page menu's "Open Link in New Window" names no size (the engine then gives
  // the smallest window it makes); only a script's window features can. The page menu's choice
  // comes as no link and with no gesture, while a page's script opens windows only in answer to the
  // user.
  const auto type = webkit_navigation_action_get_navigation_type(action);
  popup.sized_by_script =
      type != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && type != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED &&
      type != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED && webkit_navigation_action_is_user_gesture(action);
  if (opener_window) gtk_window_get_size(opener_window, &popup.opener_size.width, &popup.opener_size.height);
  open_.push_back(std::move(popup));
  auto popup_guard = guard.for_popup(*address);
  NavigationGuard::attach(view, popup_guard);
  watch(view, decide, popup_guard);
  glib::connect(view, "ready-to-show", [this](WebKitWebView* v) { show(v); });
  glib::connect(view, "close", [this](WebKitWebView* v) { close(v); });
  glib::connect(view, "notify::title", [this](WebKitWebView* v, GParamSpec*) { retitle(v); });
  glib::connect(view, "notify::uri", [this](WebKitWebView* v, GParamSpec*) { retitle(v); });
  glib::connect(view, "load-changed", [this](WebKitWebView* v, WebKitLoadEvent event) {
    // The empty page a window opened with no address starts with is no page of its own yet.
    const char* uri = webkit_web_view_get_uri(v);
    if (auto popup = find(v);
        event == WEBKIT_LOAD_COMMITTED && popup != open_.end() && uri && std::string_view(uri) != "about:blank")
      popup->shows_page = true;
  });
  // A window whose first address turned out to be a file to save would stay blank; the download
  // goes on without it.
  on_download_started(view, [this, view] {
    if (auto popup = find(view); popup != open_.end() && !popup->shows_page) close(view);
  });
  return GTK_WIDGET(view);  // the engine's reference; ours is in `open_`
}

void Popups::show(WebKitWebView* view) {
  auto popup = find(view);
  if (popup == open_.end() || popup->window) return;
  popup->window = glib::keep(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = popup->window.get();

  auto opener = popup->opener->get();
  const GdkRectangle area = work_area(opener.get());
  GdkRectangle requested{0, 0, 0, 0};
  if (popup->sized_by_script) {
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &requested);
    // The engine gives a window that names no size the size of its opener's window.
    if (requested.width == popup->opener_size.width && requested.height == popup->opener_size.height)
      requested = GdkRectangle{0, 0, 0, 0};
  }
  const int width = clamp_extent(requested.width, kDefaultWidth, kMinWidth, area.width);
  const int height = clamp_extent(requested.height, kDefaultHeight, kMinHeight, area.height);
  gtk_window_set_default_size(window, width, height);
  // Where the page asks to stand is not asked: it could lay the window over the program's own.
  if (opener) {
    int x = 0, y = 0;
    gtk_window_get_position(opener.get(), &x, &y);
    gtk_window_move(window, clamp_start(x, width, area.x, area.width), clamp_start(y, height, area.y, area.height));
  }
  set_window_icons(window, icons_);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  glib::connect(window, "destroy", [this, view](GtkWidget*) { forget(view); });
  retitle(view);
  gtk_widget_show_all(GTK_WIDGET(window));
}

// The page's title; before it has one, its address; before that, the program's name.
void Popups::retitle(WebKitWebView* view) {
  auto popup = find(view);
  if (popup == open_.end() || !popup->window) return;
  const char* title = webkit_web_view_get_title(view);
  if (!title || !*title) title = webkit_web_view_get_uri(view);
  gtk_window_set_title(popup->window.get(), title && *title ? title : product_name_.c_str());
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
