#pragma once
// The host on GTK 3 and WebKitGTK: windows, labelled child views, page commands and events.
//
// Native objects live on the main thread and are looked up by label at each use. Every operation
// may be called from any thread: on the main thread it takes effect at once; from another thread a
// request is queued to the main loop in order and a query waits for the main thread's answer. Which
// windows exist and which has the focus is kept apart as well, up to date from GTK's own events, so
// a thread that polls it never wakes the main loop.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "host/backend.h"
#include "host/call_delivery.h"
#include "host/gtk/host_view.h"
#include "host/gtk/host_window.h"
#include "host/gtk/main_queue.h"
#include "host/gtk/popups.h"
#include "host/gtk/profiles.h"
#include "host/gtk/services.h"

namespace host::gtk {

class GtkBackend final : public Backend, public std::enable_shared_from_this<GtkBackend> {
 public:
  struct Options {
    CommandHandler command_handler;
    std::optional<HotkeyPlugin> hotkeys;  // the global-shortcut plug-in, when the application has it
    bool updater = false;                 // whether the application has the self-update plug-in
    Services services;
    std::function<void()> on_last_window_closed;
  };

  // On the main thread, with GTK initialised.
  static Result<std::shared_ptr<GtkBackend>> create(Context context, Options options);
  ~GtkBackend() override;

  MainQueue& queue() { return *queue_; }
  // Main thread: closes the queue, then every window, pop-up and profile. Handlers held by views
  // and windows (and the application handles they keep) go with them.
  void shutdown();

  const Context& context() const override { return *context_; }

  Result<Window> create_window(const App& app, const std::string& label, const std::string& title,
                               LogicalSize size) override;
  bool has_window(std::string_view label) override;
  Result<PhysicalSize> window_inner_size(const std::string& label) override;
  Result<double> window_scale_factor(const std::string& label) override;
  Result<bool> window_is_focused(const std::string& label) override;
  Status set_window_title(const std::string& label, const std::string& title) override;
  void on_window_event(const Window& w, WindowEventHandler handler) override;

  Result<View> add_child_view(const Window& w, ViewBuilder b, LogicalPosition pos, LogicalSize size) override;
  bool has_view(std::string_view label) override;
  Result<std::string> view_window_label(const std::string& view) override;
  Status show_view(const std::string& view) override;
  Status hide_view(const std::string& view) override;
  Status set_view_position(const std::string& view, LogicalPosition pos) override;
  Status set_view_size(const std::string& view, LogicalSize size) override;
  Status focus_view(const std::string& view) override;
  Status navigate_view(const std::string& view, const Url& address) override;
  Status reload_view(const std::string& view) override;
  Status step_view_history(const std::string& view, HistoryStep step) override;
  Status eval_in_view(const std::string& view, const std::string& script) override;
  Result<Url> view_url(const std::string& view) override;
  Status with_native_view(const std::string& view, std::function<void(NativeView&)> fn) override;

  Status emit_to_view(std::string_view label, std::string_view event, const Json& payload) override;
  Status run_on_main_thread(std::function<void()> fn) override;

  Status register_hotkey(const Hotkey& hotkey) override;
  Status unregister_all_hotkeys() override;
  Status hotkeys_available() override;
  Result<std::unique_ptr<Updater>> make_updater() override;

 private:
  GtkBackend(Context context, Options options);

  // A query: inline on the main thread, otherwise queued and awaited.
  template <class T>
  Result<T> ask(std::function<Result<T>()> query) {
    return queue_->query<T>(std::move(query));
  }
  // A request: inline on the main thread; from another thread queued, and its outcome unseen.
  Status tell(std::function<Status()> request);

  HostWindow* find_window(std::string_view label);
  HostView* find_view(std::string_view label);
  Result<HostView*> view_or_error(std::string_view label);

  Result<View> add_view_now(const Window& w, ViewBuilder b, LogicalPosition pos, LogicalSize size);
  HostView* own_pages_view(WebKitWebContext* profile);
  void watch_loads(HostView& view, PageLoadHandler handler);
  void trim_own_page_menus(HostView& view);
  void watch_process(HostView& view);
  Status leave_page(const std::string& label, const PageRequest& request);
  bool end_hung_process(HostView& view, const PageRequest& request);
  bool shares_process(const HostView& view) const;
  void window_event(const std::string& label, const WindowEvent& event);
  void window_destroyed(const std::string& label);
  void restack();
  void place(HostView& view, GtkLayout* layout);
  void place_views(const std::string& window_label, GtkLayout* layout);
  HostView* focus_before(const HostView& leaving);
  gboolean return_handed_back_key(const std::string& label, GdkEventKey* event);

  gboolean page_message(const std::string& label, JSCValue* value, WebKitScriptMessageReply* reply);
  Status emit_now(std::string_view label, std::string_view event, const Json& payload);

  std::shared_ptr<const Context> context_;
  Options options_;
  std::shared_ptr<MainQueue> queue_;
  std::unique_ptr<HotkeyService> hotkeys_;
  Profiles profiles_;
  Popups popups_;
  std::vector<std::unique_ptr<HostWindow>> windows_;
  std::vector<std::unique_ptr<HostView>> views_;  // in creation order, which is their stacking order
  std::map<std::string, std::vector<WindowEventHandler>, std::less<>> window_handlers_;
  // Label -> whether the window has the keyboard focus, for every window there is. Written on the
  // main thread as windows come and go and as they report their focus; read from any thread.
  mutable std::mutex window_focus_lock_;
  std::map<std::string, bool, std::less<>> window_focus_;
  EventCommands events_;
  uint64_t focus_count_ = 0;  // moves on whenever a view becomes its window's focus
  // The latest key presses the views received, oldest first, by the event's own fields: the engine
  // hands a press back as a copy of the event, which these fields tell apart from any other press.
  struct ViewKeyPress {
    std::string view;
    guint32 time;
    guint16 hardware_keycode;
    guint keyval;
    guint state;
    bool same_event(const ViewKeyPress& o) const {
      return time == o.time && hardware_keycode == o.hardware_keycode && keyval == o.keyval && state == o.state;
    }
  };
  // More than the presses that are still in the engines while the user types.
  static constexpr std::size_t kRecentKeyPresses = 64;
  std::deque<ViewKeyPress> recent_key_presses_;
};

}  // namespace host::gtk
