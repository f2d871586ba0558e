#pragma once
// Pop-up windows: what a view's new-window handler allows opens as a related web view in a new
// top-level window, shown when the engine says it is ready and closed when the page closes it.
// The window takes the size the page asks for within the screen's work area, or a browser's
// default size; it stands offset from the window it was opened from, so that both stay in sight;
// it is titled after its page and carries the program's icon. A pop-up's own pop-ups go through
// the same handler. A window opened with no address is judged by its opener's; one whose first
// address turns out to be a file to save closes once the download has started.
//
// A pop-up is no labelled view: it shares its opener's engine objects, but the host never reports
// it, judges it or looks it up as the view.

#include <webkit2/webkit2.h>

#include <list>
#include <memory>
#include <string>

#include "host/glib/gobject.h"
#include "host/gtk/navigation_guard.h"
#include "host/host.h"

namespace host::gtk {

class Popups {
 public:
  Popups(std::string product_name, std::vector<Icon> icons)
      : product_name_(std::move(product_name)), icons_(std::move(icons)) {}
  ~Popups() { close_all(); }
  Popups(const Popups&) = delete;
  Popups& operator=(const Popups&) = delete;

  // Answers the `create` signal of `opener` with `decide`, once `guard`, the opener's, allows the
  // window; returns the handler id.
  gulong watch(WebKitWebView* opener, NewWindowHandler decide, std::shared_ptr<NavigationGuard> guard);
  void close_all();

 private:
  struct Popup {
    glib::Owned<WebKitWebView> view;
    glib::Owned<GtkWindow> window;
    std::unique_ptr<glib::WeakRef<GtkWindow>> opener;  // the window it was opened from
    bool sized_by_script = false;                      // opened by a script, which may have asked for a size
    GdkRectangle opener_size{0, 0, 0, 0};              // the opener window's size when it asked
    bool shows_page = false;                           // a page of its own has committed in it
  };

  GtkWidget* create(WebKitWebView* opener, WebKitNavigationAction* action, const NewWindowHandler& decide,
                    const NavigationGuard& guard);
  void show(WebKitWebView* view);
  void retitle(WebKitWebView* view);
  void close(WebKitWebView* view);
  void forget(WebKitWebView* view);
  std::list<Popup>::iterator find(WebKitWebView* view);

  std::string product_name_;
  std::vector<Icon> icons_;
  std::list<Popup> open_;
};

}  // namespace host::gtk
