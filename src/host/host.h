#pragma once
// The desktop web-view application host: one native window with child web views addressed by label,
// page commands and events, a setup callback and the main loop. Application code reaches the
// platform only through this header; `gtk/` implements it on GTK 3 and WebKitGTK, `fake/` for tests.
//
// Threads: any thread may call any operation. On the main thread an operation takes effect at once;
// from another thread a request is queued (first in, first out) to the main loop, and a query (size,
// scale, a view's address) waits for the main thread's answer. Whether a window exists and has the
// focus is answered at once, from the state the host keeps up to date from the window's own events.
// Posts made while setup runs wait until setup has returned; a post after the loop has ended fails,
// it never hangs.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/paths.h"
#include "base/result.h"
#include "base/semver.h"
#include "base/url.h"

namespace host {

using base::Error;
using base::Json;
using base::Path;
using base::Result;
using base::Status;
using base::Url;

class Backend;  // one implementation per platform (gtk/, fake/)

// ---------------------------------------------------------------------------------------------
// Handles: small values that name a label. The native object is looked up at each use.

class App {
 public:
  explicit App(std::shared_ptr<Backend> b) : backend_(std::move(b)) {}
  Backend& backend() const { return *backend_; }
  const std::shared_ptr<Backend>& backend_ptr() const { return backend_; }

 private:
  std::shared_ptr<Backend> backend_;
};

class Window {
 public:
  Window(App app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
  const App& app() const { return app_; }
  const std::string& label() const { return label_; }

 private:
  App app_;
  std::string label_;
};

class View {
 public:
  View(App app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
  const App& app() const { return app_; }
  const std::string& label() const { return label_; }

 private:
  App app_;
  std::string label_;
};

struct LogicalPosition {
  double x = 0, y = 0;
};
struct LogicalSize {
  double width = 0, height = 0;
};
struct PhysicalSize {
  uint32_t width = 0, height = 0;
};

// ---------------------------------------------------------------------------------------------
// The application context the host receives from the application (built by context/).

// The embedded pages, behind the host's asset-provider interface.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // The decoded bytes of the entry whose path equals `path` exactly ("/index.html"), or nothing.
  virtual std::optional<std::string> get(std::string_view path) const = 0;
  // Every (path, stored length) pair of the table.
  virtual std::vector<std::pair<std::string, std::size_t>> list() const = 0;
  // The page's CSP script sources ("'sha256-…'") in document order, with the global ones.
  virtual std::vector<std::string> script_hashes(std::string_view path) const = 0;
};

// One grant of one command: the caller must be an own page (`local`) shown in a view whose label
// matches one of the patterns.
struct CommandGrant {
  bool local = true;
  std::vector<std::string> window_patterns;  // globs over window labels
  std::vector<std::string> view_patterns;    // globs over view labels
};

// Command identifier -> grants. The host's four event commands are named by the constants below.
using GrantTable = std::map<std::string, std::vector<CommandGrant>>;

inline constexpr std::string_view kEventListen = "host:listen";
inline constexpr std::string_view kEventUnlisten = "host:unlisten";
inline constexpr std::string_view kEventEmit = "host:emit";
inline constexpr std::string_view kEventEmitTo = "host:emit_to";

// A decoded RGBA image.
struct Icon {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // the feed addresses
  std::string pubkey;                  // base64 of the minisign public-key file
  std::string install_mode;            // "passive"
};

struct Context {
  std::string product_name;
  std::string identifier;
  base::Version version;
  // Directive name -> sources, in the order the policy text is written.
  std::vector<std::pair<std::string, std::string>> csp;
  std::shared_ptr<const AssetProvider> assets;
  GrantTable grants;
  std::vector<Icon> default_window_icons;  // every size the icon holds; none: the desktop's default
  UpdaterSettings updater;
};

// The style-nonce placeholder that every own page's style element carries.
inline constexpr std::string_view kStyleNoncePlaceholder = "__OB_STYLE_NONCE__";
// The own origin: obrinthal://app
inline constexpr std::string_view kOwnScheme = "obrinthal";
inline constexpr std::string_view kOwnHost = "app";

// ---------------------------------------------------------------------------------------------
// Page commands.

class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(const Json& value) = 0;
  virtual void reject(const std::string& text) = 0;
};

// A call as the host hands it to the command handler. The view label is the host's knowledge of
// which view sent it, never anything the page said.
struct Call {
  std::string command;
  Json args;  // the argument object from the page
  std::string view_label;
  App app;
  std::shared_ptr<Responder> responder;  // answers once; later answers are ignored
};

using CommandHandler = std::function<bool(Call&)>;

Result<App> command_app_handle(const Call& call, std::string_view command, std::string_view key);
Result<std::string> command_arg_string(const Call& call, std::string_view command, std::string_view key);
Result<std::map<std::string, Json>> command_arg_map(const Call& call, std::string_view command,
                                                    std::string_view key);
// The raw value; an error naming the command and key when it is absent.
Result<Json> command_arg_value(const Call& call, std::string_view command, std::string_view key);
// The host's invalid-argument error for the argument `key` of `command`, around a reader's message
// (what was found and what was expected). For readers of their own, such as a record read from the
// raw value.
Error invalid_command_arg(std::string_view command, std::string_view key, std::string_view message);
void resolve_command(Call& call, const Result<Json>& result);
void reject_command(Call& call, const Error& error);
// Runs `body` on a worker thread; the body answers the call once.
void spawn_async_command(Call call, std::function<void(Call&)> body);
// The handler does not know the command: the host rejects it with a text naming it.
void command_not_handled(Call& call);

// The host's check of a call: true when a grant for `command` matches the calling view's label and
// the view currently shows an own page.
bool command_allowed(const GrantTable& grants, std::string_view command, std::string_view view_label,
                     bool served_from_own_origin);
// Whether any grant at all admits calls from the view as it is now. A view that holds none is
// refused whatever it sends, so the host need not read its messages to answer them.
bool view_holds_grant(const GrantTable& grants, std::string_view view_label, bool served_from_own_origin);

// ---------------------------------------------------------------------------------------------
// Views.

enum class PageLoadPhase { Started, Finished };
enum class NewWindowDecision { Allow, Deny };

struct WindowFeatures {
  std::optional<double> x, y, width, height;
};

using NewWindowHandler = std::function<NewWindowDecision(const Url& address, const WindowFeatures&)>;
using PageLoadHandler = std::function<void(const View& view, const Url& address, PageLoadPhase)>;

struct ViewBuilder {
  std::string label;
  // An embedded page by relative name ("index.html", optionally with a fragment), or an external URL.
  std::variant<std::string, Url> page;
  std::optional<Path> data_folder;
  std::optional<Path> extensions_folder;
  bool browser_extensions = false;
  std::vector<std::string> init_scripts;  // main frame only, at document start
  NewWindowHandler new_window_handler;
  PageLoadHandler page_load_handler;
};

ViewBuilder new_view_builder(std::string label, std::variant<std::string, Url> page);
void set_view_data_folder(ViewBuilder& b, Path folder);
void set_view_extensions_folder(ViewBuilder& b, Path folder);
void set_view_browser_extensions(ViewBuilder& b, bool on);
void add_view_init_script(ViewBuilder& b, std::string script);
void set_view_new_window_handler(ViewBuilder& b, NewWindowHandler h);
void set_view_page_load_handler(ViewBuilder& b, PageLoadHandler h);

// The web engine's own script execution: the outcome and the result as JSON text.
struct ScriptOutcome {
  bool ok = false;
  std::string error;      // when !ok
  std::string json_text;  // when ok
};
using ScriptCompletion = std::function<void(const ScriptOutcome&)>;

// The native web view, reachable on the main thread only, inside with_native_view.
class NativeView {
 public:
  virtual ~NativeView() = default;
  virtual void execute_script(const std::string& script, ScriptCompletion done) = 0;
};

// ---------------------------------------------------------------------------------------------
// Windows.

enum class WindowEventKind { Resized, ScaleFactorChanged, Moved, Focused, Unfocused, CloseRequested, Destroyed };
struct WindowEvent {
  WindowEventKind kind;
  PhysicalSize size;    // Resized, ScaleFactorChanged
  double scale = 1.0;   // ScaleFactorChanged
};
using WindowEventHandler = std::function<void(const Window&, const WindowEvent&)>;

// ---------------------------------------------------------------------------------------------
// Plug-ins: the global-shortcut service and the self-update service.

enum Modifier : uint32_t { kCtrl = 1, kAlt = 2, kShift = 4, kSuper = 8 };

struct Hotkey {
  uint32_t modifiers = 0;  // Modifier bits
  uint32_t key_code = 0;   // from key_code_from_name
  std::string code_name;   // the W3C `code` name it came from ("KeyX")
  bool operator==(const Hotkey& o) const { return modifiers == o.modifiers && key_code == o.key_code; }
};
enum class HotkeyState { Pressed, Released };
using HotkeyHandler = std::function<void(const App&, const Hotkey&, HotkeyState)>;

struct HotkeyPlugin {
  std::vector<Hotkey> shortcuts;
  HotkeyHandler handler;
};
struct UpdaterPlugin {};
using Plugin = std::variant<UpdaterPlugin, HotkeyPlugin>;

UpdaterPlugin new_updater_plugin();
HotkeyPlugin new_hotkey_plugin(std::vector<Hotkey> shortcuts, HotkeyHandler handler);

// W3C UI Events `code` name ("KeyA", "Digit1", "F5", "ArrowLeft") -> key code; exact match.
std::optional<uint32_t> key_code_from_name(std::string_view code_name);
// Performed on the main thread; the caller waits for the answer.
Status register_hotkey(const App& app, const Hotkey& hotkey);
Status unregister_all_hotkeys(const App& app);
// Whether the global-shortcut service can take hotkeys at all in this session; the error says why
// not. Fixed for the life of the process.
Status hotkeys_available(const App& app);

struct Release {
  base::Version version;
  std::string notes;
  std::string pub_date;
  std::string url;        // the package's download address
  std::string signature;  // base64 of a minisign signature file
};

class Updater {
 public:
  virtual ~Updater() = default;
  // The release the feed offers when it is newer than the running version, or none.
  virtual Result<std::optional<Release>> check() = 0;
  // Calls `chunk(piece_length, declared_length)` after every received piece.
  virtual Result<std::string> download(const Release& r,
                                       const std::function<void(std::size_t, std::optional<uint64_t>)>& chunk) = 0;
  // Verifies, then installs; on success the process ends and this does not return.
  virtual Status install(const Release& r, const std::string& package) = 0;
};

Result<std::unique_ptr<Updater>> updater_from_state(const App& app);

// ---------------------------------------------------------------------------------------------
// Building and running the application.

using SetupCallback = std::function<Status(App&)>;

struct AppBuilder {
  std::vector<Plugin> plugins;
  CommandHandler command_handler;
  SetupCallback setup;
};

AppBuilder new_app_builder();
void add_plugin(AppBuilder& b, Plugin p);
void set_command_handler(AppBuilder& b, CommandHandler h);
void set_setup_callback(AppBuilder& b, SetupCallback s);

// Builds the application and runs the main loop on the calling thread. Returns an error only when
// the application cannot be built; once running it ends the process itself (status 0 when `main`
// closes, 101 for a setup failure or a fatal error in a callback).
Status run_app(AppBuilder builder, Context context);

// The platform behind run_app: the composition root installs one before app_main runs.
class Runtime {
 public:
  virtual ~Runtime() = default;
  virtual Status run(AppBuilder builder, Context context) = 0;
};
void install_runtime(std::shared_ptr<Runtime> runtime);

// ---------------------------------------------------------------------------------------------
// Operations by their role names.

const Context& app_context(const App& app);

Result<Window> create_window(const App& app, const std::string& label, const std::string& title, LogicalSize size);
std::optional<Window> lookup_window(const App& app, std::string_view label);
Result<PhysicalSize> window_inner_size(const Window& w);
Result<double> window_scale_factor(const Window& w);
Result<bool> window_is_focused(const Window& w);
Status set_window_title(const Window& w, const std::string& title);
void on_window_event(const Window& w, WindowEventHandler handler);

Result<View> add_child_view(const Window& w, ViewBuilder b, LogicalPosition pos, LogicalSize size);
std::optional<View> lookup_view(const App& app, std::string_view label);
Result<Window> view_window(const View& v);
Status show_view(const View& v);
// A hidden view keeps its page. When it held the window's keyboard focus, the focus goes back to
// the shown view of that window that held it most recently.
Status hide_view(const View& v);
Status set_view_position(const View& v, LogicalPosition pos);
Status set_view_size(const View& v, LogicalSize size);
Status focus_view(const View& v);
Status navigate_view(const View& v, const Url& address);
Status reload_view(const View& v);
Status eval_in_view(const View& v, const std::string& script);
Result<Url> view_url(const View& v);
// Runs `fn` on the main thread with the view's native web view (queued from other threads).
Status with_native_view(const View& v, std::function<void(NativeView&)> fn);

Status emit_to_view(const App& app, std::string_view label, std::string_view event, const Json& payload);
Status run_on_main_thread(const App& app, std::function<void()> fn);

// ---------------------------------------------------------------------------------------------
// What each platform implements. Handles above forward to it.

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

}  // namespace host
