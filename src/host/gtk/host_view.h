#pragma once
// One labelled child view: a WebKitWebView with a content manager of its own, placed in its
// window's layout.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "host/gtk/gobject.h"
#include "host/host.h"

namespace host::gtk {

class HostView {
 public:
  HostView(std::string label, std::string window_label, Owned<WebKitWebView> view,
           Owned<WebKitUserContentManager> content, LogicalPosition position, std::vector<Path> extensions,
           bool browser_extensions);
  HostView(const HostView&) = delete;
  HostView& operator=(const HostView&) = delete;

  const std::string& label() const { return label_; }
  const std::string& window_label() const { return window_label_; }
  WebKitWebView* web_view() const { return view_.get(); }
  WebKitUserContentManager* content() const { return content_.get(); }
  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

  // The address of the page the view shows: the one its last load committed. A load still
  // provisional does not count, whatever the engine's current address says.
  const std::optional<Url>& committed() const { return committed_; }
  void set_committed(std::optional<Url> address) { committed_ = std::move(address); }

  LogicalPosition position() const { return position_; }
  void set_position(LogicalPosition p) { position_ = p; }

  // The unpacked extensions found in the view's extensions folder, and whether extensions are on.
  const std::vector<Path>& extensions() const { return extensions_; }
  bool browser_extensions() const { return browser_extensions_; }

 private:
  std::string label_;
  std::string window_label_;
  Owned<WebKitWebView> view_;
  Owned<WebKitUserContentManager> content_;
  LogicalPosition position_;
  std::optional<Url> committed_;
  std::vector<Path> extensions_;
  bool browser_extensions_;
};

// The unpacked extensions of a folder: each entry must be a folder. The error carries the system's
// text when the folder cannot be read.
Result<std::vector<Path>> list_extensions(const Path& folder);

}  // namespace host::gtk
