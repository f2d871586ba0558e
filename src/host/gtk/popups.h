#pragma once
// Pop-up windows: what a view's new-window handler allows opens as a related web view in a new
// top-level window, sized from the page's window features, shown when the engine says it is ready
// and closed when the page closes it. A pop-up's own pop-ups go through the same handler.
//
// A pop-up is no labelled view: it shares its opener's engine objects, but the host never reports
// it, judges it or looks it up as the view.

#include <webkit2/webkit2.h>

#include <list>
#include <optional>

#include "host/glib/gobject.h"
#include "host/host.h"

namespace host::gtk {

class Popups {
 public:
  explicit Popups(std::vector<Icon> icons) : icons_(std::move(icons)) {}
  ~Popups() { close_all(); }
  Popups(const Popups&) = delete;
  Popups& operator=(const Popups&) = delete;

  // Answers the `create` signal of `opener` with `decide`; returns the handler id.
  gulong watch(WebKitWebView* opener, NewWindowHandler decide);
  void close_all();

 private:
  struct Popup {
    glib::Owned<WebKitWebView> view;
    glib::Owned<GtkWindow> window;
  };

  GtkWidget* create(WebKitWebView* opener, WebKitNavigationAction* action, const NewWindowHandler& decide);
  void show(WebKitWebView* view);
  void close(WebKitWebView* view);
  void forget(WebKitWebView* view);
  std::list<Popup>::iterator find(WebKitWebView* view);

  std::vector<Icon> icons_;
  std::list<Popup> open_;
};

}  // namespace host::gtk
