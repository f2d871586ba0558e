#pragma once
// One labelled child view: a WebKitWebView with a content manager of its own, placed in its
// window's layout.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/glib/gobject.h"
#include "host/gtk/navigation_guard.h"
#include "host/gtk/page_requests.h"
#include "host/host.h"

namespace host::gtk {

// The web process that the views made for the own pages of one profile share. A page from
// elsewhere in any of them runs in that process too, where it could post through every view's
// channel; the engine keeps it there, as it keeps a related view's loads in its process.
struct OwnPagesProcess {
  int strayed = 0;  // views in it that have started to load a page from elsewhere
};

// How long after growing a view fills its grown part beneath the engine's frame: longer than a
// panel's slide, so that the fill lasts while the panel uncovers the widened browser area.
inline constexpr gint64 kGrownFillMicroseconds = 1'000'000;

class HostView {
 public:
  HostView(std::string label, std::string window_label, glib::Owned<WebKitWebView> view,
           glib::Owned<WebKitUserContentManager> content, LogicalPosition position);
  HostView(const HostView&) = delete;
  HostView& operator=(const HostView&) = delete;

  const std::string& label() const { return label_; }
  // What stands in front of the view's navigations; set once, as the view is made.
  NavigationGuard& guard() const { return *guard_; }
  void set_guard(std::shared_ptr<NavigationGuard> guard) { guard_ = std::move(guard); }
  const std::string& window_label() const { return window_label_; }
  WebKitWebView* web_view() const { return view_.get(); }
  WebKitUserContentManager* content() const { return content_.get(); }
  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

  // Disconnects the signal handler `id` of `instance` (the view or its content manager) when the
  // view goes, so no handler outlives the record it works on.
  void track(gpointer instance, gulong id) { connections_.emplace_back(instance, id); }

  // The address of the page the view shows: the one its last load committed. A load still
  // provisional does not count, whatever the engine's current address says.
  const std::optional<Url>& committed() const { return committed_; }
  void set_committed(std::optional<Url> address) { committed_ = std::move(address); }

  // The web process this view shares with the other views made for the own pages in its profile,
  // or null for a view made for anything else.
  const std::shared_ptr<OwnPagesProcess>& own_pages_process() const { return own_pages_process_; }
  void join(std::shared_ptr<OwnPagesProcess> process) { own_pages_process_ = std::move(process); }
  // Notes that the view has started to load a page from elsewhere than the own origin.
  void stray() {
    if (own_pages_process_ && !strayed_) ++own_pages_process_->strayed;
    strayed_ = true;
  }
  // Whether another view has brought a page from elsewhere into this view's web process.
  bool shares_process_with_stray() const {
    return own_pages_process_ && own_pages_process_->strayed > (strayed_ ? 1 : 0);
  }

  LogicalPosition position() const { return position_; }
  void set_position(LogicalPosition p) { position_ = p; }

  // The last request to take the view elsewhere that its web process has not yet shown it took up.
  // Each request has a number, so that an answer to an earlier one clears nothing; the answer may
  // come after the view has gone, through the weak handle.
  struct Requests {
    std::optional<PageRequest> unanswered;
    uint64_t count = 0;
  };
  const std::optional<PageRequest>& unanswered_request() const { return requests_->unanswered; }
  uint64_t await_answer(PageRequest request) {
    requests_->unanswered = std::move(request);
    return ++requests_->count;
  }
  std::weak_ptr<Requests> requests() const { return requests_; }
  void forget_request() { requests_->unanswered.reset(); }

  // When the view last became its window's focus, as a count that only grows; 0 when never.
  uint64_t focused_at() const { return focused_at_; }
  void set_focused_at(uint64_t at) { focused_at_ = at; }

 private:
  std::string label_;
  std::string window_label_;
  glib::Owned<WebKitWebView> view_;
  glib::Owned<WebKitUserContentManager> content_;
  LogicalPosition position_;
  std::optional<Url> committed_;
  std::shared_ptr<NavigationGuard> guard_;
  std::shared_ptr<OwnPagesProcess> own_pages_process_;
  bool strayed_ = false;
  uint64_t focused_at_ = 0;
  std::shared_ptr<Requests> requests_ = std::make_shared<Requests>();
  // Below the view and its content manager, so that the handlers go while both still live.
  std::vector<glib::Connection> connections_;
  // The view's size at its last allocation, and the part its latest growth added (x and y: where the
  // old size ended, which is the new size where that side did not grow), with when it grew (0: never).
  int last_width_ = 0;
  int last_height_ = 0;
  GdkRectangle grown_{};
  gint64 grew_at_ = 0;
  // The colour of most of the page's old right edge when the view last grew wider; none when it did
  // not or the window could not be read.
  std::optional<GdkRGBA> edge_colour_;
};

}  // namespace host::gtk
