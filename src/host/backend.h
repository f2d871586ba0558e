#pragma once
// What each platform implements, and the slot through which the composition root picks one. Private
// to the host: only the host's own folders and the program's entry (src/app/main.cpp) include this;
// the application reaches a platform through the operations of host/host.h, which forward here.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host {

class Backend {
 public:
  virtual ~Backend() = default;

  virtual const Context& context() const = 0;

  virtual Result<Window> create_window(const App& app, const std::string& label, const std::string& title,
                                       LogicalSize size) = 0;
  virtual bool has_window(std::string_view label) = 0;
  virtual Result<PhysicalSize> window_inner_size(const std::string& label) = 0;
  virtual Result<double> window_scale_factor(const std::string& label) = 0;
  virtual Result<bool> window_is_focused(const std::string& label) = 0;
  virtual Status set_window_title(const std::string& label, const std::string& title) = 0;
  virtual void on_window_event(const Window& w, WindowEventHandler handler) = 0;

  virtual Result<View> add_child_view(const Window& w, ViewBuilder b, LogicalPosition pos, LogicalSize size) = 0;
  virtual bool has_view(std::string_view label) = 0;
  virtual Result<std::string> view_window_label(const std::string& view) = 0;
  virtual Status show_view(const std::string& view) = 0;
  virtual Status hide_view(const std::string& view) = 0;
  virtual Status set_view_position(const std::string& view, LogicalPosition pos) = 0;
  virtual Status set_view_size(const std::string& view, LogicalSize size) = 0;
  virtual Status focus_view(const std::string& view) = 0;
  virtual Status navigate_view(const std::string& view, const Url& address) = 0;
  virtual Status reload_view(const std::string& view) = 0;
  virtual Status step_view_history(const std::string& view, HistoryStep step) = 0;
  virtual Status eval_in_view(const std::string& view, const std::string& script) = 0;
  virtual Result<Url> view_url(const std::string& view) = 0;
  virtual Status with_native_view(const std::string& view, std::function<void(NativeView&)> fn) = 0;

  virtual Status emit_to_view(std::string_view label, std::string_view event, const Json& payload) = 0;
  virtual Status run_on_main_thread(std::function<void()> fn) = 0;

  virtual Status register_hotkey(const Hotkey& hotkey) = 0;
  virtual Status unregister_all_hotkeys() = 0;
  virtual Status hotkeys_available() = 0;
  virtual Result<std::unique_ptr<Updater>> make_updater() = 0;
};

// The platform behind run_app: the composition root installs one before app_main runs.
class Runtime {
 public:
  virtual ~Runtime() = default;
  virtual Status run(AppBuilder builder, Context context) = 0;
};
void install_runtime(std::shared_ptr<Runtime> runtime);

}  // namespace host
