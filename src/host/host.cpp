// The platform-independent half of the host: builders, the runtime slot behind run_app, and the
// handle operations, each of which forwards to the platform's Backend by label.

#include "host/backend.h"
#include "host/own_pages.h"

#include <mutex>
#include <utility>

namespace host {

// ---------------------------------------------------------------------------------------------
// Builders.

AppBuilder new_app_builder() { return AppBuilder{}; }
// Plugins accumulate in call order; adding the same plugin twice keeps both.
void add_plugin(AppBuilder& b, Plugin p) { b.plugins.push_back(std::move(p)); }
// The command handler and setup callback are single slots: a second call replaces the first.
void set_command_handler(AppBuilder& b, CommandHandler h) { b.command_handler = std::move(h); }
void set_setup_callback(AppBuilder& b, SetupCallback s) { b.setup = std::move(s); }

UpdaterPlugin new_updater_plugin() { return UpdaterPlugin{}; }
HotkeyPlugin new_hotkey_plugin(std::vector<Hotkey> shortcuts, HotkeyHandler handler) {
  return HotkeyPlugin{std::move(shortcuts), std::move(handler)};
}

// The kind follows from the page. A page given as a string, or an address of the program's own
// origin, makes an OwnPage. Any other address makes a Web view. set_view_kind can overwrite this
// afterwards.
ViewBuilder new_view_builder(std::string label, std::variant<std::string, Url> page) {
  ViewBuilder b;
  b.label = std::move(label);
  b.page = std::move(page);
  const Url* address = std::get_if<Url>(&b.page);
  b.kind = !address || is_own_origin(*address) ? ViewKind::OwnPage : ViewKind::Web;
  return b;
}
// These setters only store their value. Init scripts accumulate in order; the folders and handlers
// replace whatever was set before.
void set_view_data_folder(ViewBuilder& b, Path folder) { b.data_folder = std::move(folder); }
void set_view_extensions_folder(ViewBuilder& b, Path folder) { b.extensions_folder = std::move(folder); }
void set_view_kind(ViewBuilder& b, ViewKind kind) { b.kind = kind; }
void add_view_init_script(ViewBuilder& b, std::string script) { b.init_scripts.push_back(std::move(script)); }
void set_view_new_window_handler(ViewBuilder& b, NewWindowHandler h) { b.new_window_handler = std::move(h); }
void set_view_page_load_handler(ViewBuilder& b, PageLoadHandler h) { b.page_load_handler = std::move(h); }

// ---------------------------------------------------------------------------------------------
// The runtime slot: the composition root fills it once, app_main's run_app uses it.

namespace {

// The mutex guards only copying and swapping the pointer. A caller holds its own shared_ptr, so a
// runtime replaced mid-run stays alive until that run returns.
std::mutex g_runtime_mutex;
std::shared_ptr<Runtime> g_runtime;

std::shared_ptr<Runtime> installed_runtime() {
  std::lock_guard lock(g_runtime_mutex);
  return g_runtime;
}

}  // namespace

// A later call replaces the runtime for subsequent run_app calls; passing null empties the slot.
void install_runtime(std::shared_ptr<Runtime> runtime) {
  std::lock_guard lock(g_runtime_mutex);
  g_runtime = std::move(runtime);
}

Status run_app(AppBuilder builder, Context context) {
  std::shared_ptr<Runtime> runtime = installed_runtime();
  // Without an installed runtime, run_app returns an error rather than doing nothing.
  if (!runtime) return Error{"no host runtime installed"};
  return runtime->run(std::move(builder), std::move(context));
}

// ---------------------------------------------------------------------------------------------
// Operations: each one names its window or view by label and lets the backend look it up.

const Context& app_context(const App& app) { return app.backend().context(); }

// Each operation forwards to the backend under the handle's label, so a window or view that no
// longer exists shows up as that call's error.
Result<Window> create_window(const App& app, const std::string& label, const std::string& title, LogicalSize size) {
  return app.backend().create_window(app, label, title, size);
}

// Lookups check only that the label exists at this moment; the returned handle holds nothing and
// can later name a closed window.
std::optional<Window> lookup_window(const App& app, std::string_view label) {
  if (!app.backend().has_window(label)) return std::nullopt;
  return Window(app, std::string(label));
}

Result<PhysicalSize> window_inner_size(const Window& w) { return w.app().backend().window_inner_size(w.label()); }
Result<double> window_scale_factor(const Window& w) { return w.app().backend().window_scale_factor(w.label()); }
Result<bool> window_is_focused(const Window& w) { return w.app().backend().window_is_focused(w.label()); }
Status set_window_title(const Window& w, const std::string& title) {
  return w.app().backend().set_window_title(w.label(), title);
}
void on_window_event(const Window& w, WindowEventHandler handler) {
  w.app().backend().on_window_event(w, std::move(handler));
}

Result<View> add_child_view(const Window& w, ViewBuilder b, LogicalPosition pos, LogicalSize size) {
  return w.app().backend().add_child_view(w, std::move(b), pos, size);
}

std::optional<View> lookup_view(const App& app, std::string_view label) {
  if (!app.backend().has_view(label)) return std::nullopt;
  return View(app, std::string(label));
}

// The backend reports the owning window's label; the new Window handle shares the view's App.
Result<Window> view_window(const View& v) {
  Result<std::string> label = v.app().backend().view_window_label(v.label());
  if (!label) return label.error();
  return Window(v.app(), std::move(label).value());
}

Status show_view(const View& v) { return v.app().backend().show_view(v.label()); }
Status hide_view(const View& v) { return v.app().backend().hide_view(v.label()); }
Status set_view_position(const View& v, LogicalPosition pos) {
  return v.app().backend().set_view_position(v.label(), pos);
}
Status set_view_size(const View& v, LogicalSize size) { return v.app().backend().set_view_size(v.label(), size); }
Status focus_view(const View& v) { return v.app().backend().focus_view(v.label()); }
Status navigate_view(const View& v, const Url& address) { return v.app().backend().navigate_view(v.label(), address); }
Status reload_view(const View& v) { return v.app().backend().reload_view(v.label()); }
Status step_view_history(const View& v, HistoryStep step) {
  return v.app().backend().step_view_history(v.label(), step);
}
Status eval_in_view(const View& v, const std::string& script) {
  return v.app().backend().eval_in_view(v.label(), script);
}
Result<Url> view_url(const View& v) { return v.app().backend().view_url(v.label()); }
Status with_native_view(const View& v, std::function<void(NativeView&)> fn) {
  return v.app().backend().with_native_view(v.label(), std::move(fn));
}

// Takes a bare label rather than a View handle, so callers can target a view they have not looked
// up.
Status emit_to_view(const App& app, std::string_view label, std::string_view event, const Json& payload) {
  return app.backend().emit_to_view(label, event, payload);
}
Status run_on_main_thread(const App& app, std::function<void()> fn) {
  return app.backend().run_on_main_thread(std::move(fn));
}

Status register_hotkey(const App& app, const Hotkey& hotkey) { return app.backend().register_hotkey(hotkey); }
Status unregister_all_hotkeys(const App& app) { return app.backend().unregister_all_hotkeys(); }
Status hotkeys_available(const App& app) { return app.backend().hotkeys_available(); }

// Builds the updater from the backend's own state, and the caller receives sole ownership of it.
Result<std::unique_ptr<Updater>> updater_from_state(const App& app) { return app.backend().make_updater(); }

}  // namespace host
