#pragma once
// The fake host: a deterministic, display-free stand-in for the real host, for unit tests.
//
// Setting up
//   auto backend = host::fake::FakeBackend::create();          // this thread is the main thread
//   host::App app = backend->app();                             // hand it to code under test
// or, to test app_main end to end:
//   auto runtime = std::make_shared<host::fake::FakeRuntime>();
//   host::install_runtime(runtime);
//   app_main();                       // run_app -> runtime->run: setup runs here, then it returns
//   auto& backend = *runtime->backend();
//   (a setup failure comes back as the error of run_app; the real host would exit with 101)
// Prepare the backend before run when the test needs it (e.g. `fail_next` for a setup step):
//   auto runtime = std::make_shared<FakeRuntime>(backend);
//
// Windows and views
//   create_window / add_child_view make them; a test may also add_window / add_view / remove_*.
//   A window has a physical inner size, a scale factor (1.0) and a focus flag; a view its
//   rectangle, visibility, address and the ViewBuilder it was made from: read with window() / view().
//   A view made from an own page "index.html" starts at obrinthal://app/index.html; navigate_view
//   changes the address, set_view_url sets it.
//
// The operation log
//   Every operation is recorded as it takes effect: Op{kind, label, args, error}, kind being the
//   operation's role name. `ops()` reads, `take_ops()` reads and clears, `ops_of({kinds})` filters.
//   args by kind: create_window "title,W,H" (logical) | add_child_view "window,page,x,y,w,h" |
//   set_view_position "x,y" | set_view_size "w,h" | navigate_view href | eval_in_view script |
//   step_view_history "back" or "forward" | native_execute_script script | set_window_title title |
//   emit_to_view "event payload-json" |
//   register_hotkey "Ctrl+Alt+Shift+Super+KeyX" (present modifiers only) | others "".
//   Numbers are written in their shortest exact form ("1280", "1066.6666666666667").
//   Lookups (lookup_view, lookup_window, view_window), hotkeys_available and app_context are not
//   recorded.
//   `error` is empty on success, else the failure's text (a failed operation is recorded too).
//   `emitted()` gives emit_to_view records with their payload parsed.
//
// Failures
//   fail_next("show_view", "boom"): the next show_view fails with "boom" (per kind, queued).
//   A missing view or window fails its operation with "view <label> not found" / "window <label> not found".
//
// Threads
//   On the main thread an operation takes effect at once. From another thread it is queued and
//   takes effect, in order, when the test pumps: pump_one(), pump_all(), or pump_until(predicate)
//   (pumps and polls, generously); wait_for_posts(n) waits for posts without running them.
//   Queries (window_inner_size, window_scale_factor, view_url), create_window, add_child_view and
//   the hotkey operations block their thread until the main thread pumps them. window_is_focused
//   answers at once on any thread, from the focus flag, which set_window_focused sets and the
//   Focused and Unfocused window events fired by fire_window_event follow.
//   run_on_main_thread posts the same way (and is recorded when its closure runs). After
//   shutdown() every post fails with "the main loop has ended" and a blocked query returns that
//   error: call shutdown() at the end of a test that leaves threads behind.
//
// Clock
//   FakeClock clock; clock.install();   // base::monotonic_now / sleep_thread now use it
//   clock.wait_for_sleepers(1);          // a background thread is asleep in it
//   clock.advance(8ms);                  // wakes the sleepers whose deadline has been reached
//   Make one clock per test on the test's thread. When it is destroyed, the other threads that
//   slept in it park for good at their next sleep, so one test's endless loops never disturb the
//   next; the test's own thread is never parked.
//
// Services
//   Hotkeys: refuse_hotkey("Ctrl+KeyR", "not available") until allow_hotkey("Ctrl+KeyR");
//   press_hotkey("Ctrl+KeyR", Pressed) calls the HotkeyPlugin handler if that hotkey is
//   registered. registered_hotkeys() lists them.
//   set_hotkeys_unavailable("no X11 display"): the session has no hotkey service; every hotkey
//   operation fails with that text.
//   Updates: updates().queue_check(...), queue_download(...), queue_install(...); calls() records;
//   throw_next("download", std::make_exception_ptr(...)) makes the next download throw.
//   Native views: queue_script_outcome("panel", {true, "", "\"sneaky\""}); the completion of the
//   next execute_script in `panel` runs with it on the next pump (default: ok, "null").
//   Page commands: invoke("toolbar", "nav_go", {{"input", "x"}}) checks the grants of the context
//   and hands the call to the command handler, like the real host; the FakeResponder it returns
//   holds the answer.
//   Events of the window, page loads and new-window requests: fire_window_event, fire_page_load,
//   request_new_window, called on the main thread.
//   Navigations a page sets going: page_navigates("toolbar", NavigationCause::Link, address) asks
//   the host's navigation decision, as the real host does before the engine starts one: allowed, the
//   view shows the address; refused, it keeps its page and the refusal is logged. A new-window
//   request passes the same decision before the view's handler sees it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/thread_check.h"
#include "host/backend.h"
#include "host/call_delivery.h"
#include "host/navigation_policy.h"

namespace host::fake {

// ---------------------------------------------------------------------------------------------
// Records.

struct Op {
  std::string kind;
  std::string label;
  std::string args;
  std::string error;  // empty when the operation succeeded
  bool operator==(const Op&) const = default;
};
void PrintTo(const Op& op, std::ostream* os);

struct Emitted {
  std::string label;
  std::string event;
  Json payload;
};

struct FakeWindow {
  std::string label;
  std::string title;
  PhysicalSize inner_size;
  double scale = 1.0;
  bool focused = false;
};

struct FakeView {
  std::string label;
  std::string window;
  ViewBuilder builder;
  LogicalPosition position;
  LogicalSize size;
  bool visible = true;
  std::optional<Url> url;
};

// The text by which the fake records a hotkey: present modifiers in the order Ctrl, Alt, Shift,
// Super, then the code name ("#<key code>" when the hotkey carries none), unlike hotkey_text, which
// names the key as the user writes it.
std::string hotkey_code_text(const Hotkey& hotkey);

// ---------------------------------------------------------------------------------------------
// A page's end of a call: it keeps every answer that reaches it.

class FakeResponder final : public Responder {
 public:
  struct Answer {
    bool ok = false;
    Json value;         // when ok
    std::string error;  // when !ok
  };

  void resolve(const Json& value) override;
  void reject(const std::string& text) override;

  bool answered() const;
  std::vector<Answer> answers() const;
  // The first answer; throws when there is none.
  Answer answer() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Answer> answers_;
};

// ---------------------------------------------------------------------------------------------
// The clock.

class FakeClock final : public base::Clock {
 public:
  FakeClock();
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // Makes this the process clock (base::monotonic_now, unix_time_now, sleep_thread).
  void install();

  base::MonoTime monotonic_now() override;
  base::WallTime unix_time_now() override;
  // Blocks until the fake time reaches now + d.
  void sleep(std::chrono::nanoseconds d) override;

  // Moves the time on by d and wakes every sleeper whose deadline is reached.
  void advance(std::chrono::nanoseconds d);
  // Waits (in real time, generously) until at least n threads sleep; false if they never do.
  bool wait_for_sleepers(std::size_t n, std::chrono::milliseconds patience = std::chrono::seconds(60));
  std::size_t sleepers() const;
  // Sets the wall clock; it moves on with advance().
  void set_wall_time(base::WallTime t);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// ---------------------------------------------------------------------------------------------
// The scripted self-update service.

struct DownloadScript {
  std::vector<std::size_t> chunks;          // the piece lengths reported, in order
  std::optional<uint64_t> declared_length;  // handed with every piece
  Result<std::string> result = std::string();
};

class FakeUpdates {
 public:
  // Outcomes are used in order; with none queued, check finds no update and download and install
  // fail with a text saying that nothing was scripted.
  void queue_check(Result<std::optional<Release>> outcome);
  void queue_download(DownloadScript script);
  void queue_install(Status outcome);
  // The next call named `call` ("check", "download", "install") is recorded and then throws `e`,
  // as a service that fails in an unforeseen way would.
  void throw_next(const std::string& call, std::exception_ptr e);

  // "check", "download <url>", "install <url> <package>", in call order.
  std::vector<std::string> calls() const;
  // While held, every call is recorded and then waits until release().
  void hold();
  void release();
  bool wait_for_calls(std::size_t n, std::chrono::milliseconds patience = std::chrono::seconds(60)) const;

  // Used by the fake updater.
  Result<std::optional<Release>> check();
  Result<std::string> download(const Release& r,
                               const std::function<void(std::size_t, std::optional<uint64_t>)>& chunk);
  Status install(const Release& r, const std::string& package);

 private:
  // Records the call, waits while held, then throws what throw_next scripted for it.
  void enter(std::string call);

  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool held_ = false;
  std::vector<std::string> calls_;
  std::deque<Result<std::optional<Release>>> checks_;
  std::deque<DownloadScript> downloads_;
  std::deque<Status> installs_;
  std::map<std::string, std::deque<std::exception_ptr>> throws_;
};

// ---------------------------------------------------------------------------------------------
// The backend.

class FakeBackend final : public Backend, public std::enable_shared_from_this<FakeBackend> {
 public:
  // The calling thread becomes the main thread.
  static std::shared_ptr<FakeBackend> create(Context context = {});
  explicit FakeBackend(Context context);
  ~FakeBackend() override;

  App app();

  // --- the test's controls (call them on the main thread, before threads use the state, or both)
  void set_context(Context context);
  void set_command_handler(CommandHandler handler);
  void set_hotkey_handler(HotkeyHandler handler);

  void add_window(const std::string& label, PhysicalSize inner_size, double scale = 1.0, bool focused = false);
  void remove_window(const std::string& label);
  void add_view(const std::string& label, const std::string& window = "main");
  void remove_view(const std::string& label);
  void set_window_inner_size(const std::string& label, PhysicalSize size);
  void set_window_scale(const std::string& label, double scale);
  void set_window_focused(const std::string& label, bool focused);
  void set_view_url(const std::string& label, const Url& url);
  std::optional<FakeWindow> window(const std::string& label) const;
  std::optional<FakeView> view(const std::string& label) const;

  void fail_next(const std::string& kind, const std::string& text);

  std::vector<Op> ops() const;
  std::vector<Op> take_ops();
  std::vector<Op> ops_of(std::initializer_list<std::string_view> kinds) const;
  std::vector<Emitted> emitted() const;

  // --- the main thread
  bool on_main_thread() const;
  void become_main_thread();
  // Run one queued task / every task, including those queued meanwhile. Main thread only.
  bool pump_one();
  std::size_t pump_all();
  // Pump until `done` holds, waiting a little for posts between rounds; false if it never holds.
  bool pump_until(const std::function<bool()>& done, int max_rounds = 20000);
  std::size_t queued() const;
  // Waits (in real time, generously) until at least n tasks are queued, running none of them.
  bool wait_for_posts(std::size_t n, std::chrono::milliseconds patience = std::chrono::seconds(60)) const;
  void shutdown();

  // --- events the platform would deliver (main thread)
  void fire_window_event(const std::string& window, const WindowEvent& event);
  void fire_page_load(const std::string& view, const Url& address, PageLoadPhase phase);
  // Whether the host lets the navigation of the view's page go on; allowed, the view shows `to`.
  bool page_navigates(const std::string& view, NavigationCause cause, const Url& to);
  // Deny when the host refuses the window; otherwise the view's new-window handler's decision, or
  // nothing when it has none.
  std::optional<NewWindowDecision> request_new_window(const std::string& view, const Url& address,
                                                      const WindowFeatures& features = {});
  // A page's call, judged by the view's current address (own page or not) and its label.
  std::shared_ptr<FakeResponder> invoke(const std::string& view, const std::string& command,
                                        Json args = Json::object());

  // --- services
  void refuse_hotkey(const std::string& text, const std::string& error);
  void allow_hotkey(const std::string& text);
  void set_hotkeys_unavailable(const std::string& why);
  std::vector<Hotkey> registered_hotkeys() const;
  bool press_hotkey(const std::string& text, HotkeyState state);
  FakeUpdates& updates() { return *updates_; }
  void queue_script_outcome(const std::string& view, ScriptOutcome outcome);

  // --- Backend
  const Context& context() const override;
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
  class NativeViewImpl;
  struct Task {
    std::function<void()> run;
    std::function<void()> cancel;  // the loop ended before the task ran
  };

  // Runs `fn` now on the main thread, else queues it; the error when the loop has ended.
  Status post(Task task);
  Status enqueue(Task task);
  void require_main(const char* what) const;

  // An operation that changes state: effect under the state lock, recorded, failures included.
  Status change(std::string kind, std::string label, std::string args, std::function<Status()> effect);
  // An operation whose caller waits for the main thread's answer.
  template <class T>
  Result<T> ask(std::string kind, std::string label, std::string args, std::function<Result<T>()> answer);

  // With the state lock held.
  std::optional<std::string> take_failure(const std::string& kind);
  void record(std::string kind, std::string label, std::string args, const std::string& error);
  FakeView* find_view(const std::string& label);
  FakeWindow* find_window(const std::string& label);
  Status missing_view(const std::string& label) const;
  void run_script(const std::string& view, const std::string& script, ScriptCompletion done);

  mutable std::mutex state_mutex_;
  Context context_;
  CommandHandler command_handler_;
  HotkeyHandler hotkey_handler_;
  std::map<std::string, FakeWindow, std::less<>> windows_;
  std::map<std::string, FakeView, std::less<>> views_;
  EventCommands events_;
  std::map<std::string, std::vector<WindowEventHandler>> window_handlers_;
  std::map<std::string, std::deque<std::string>> failures_;
  std::map<std::string, std::deque<ScriptOutcome>> script_outcomes_;
  std::map<std::string, std::string> hotkey_refusals_;
  std::optional<std::string> hotkeys_unavailable_;
  std::vector<Hotkey> hotkeys_;
  std::vector<Op> log_;

  mutable std::mutex queue_mutex_;
  mutable std::condition_variable queue_cv_;
  std::deque<Task> queue_;
  bool ended_ = false;
  base::ThreadChecker main_thread_;

  std::shared_ptr<FakeUpdates> updates_ = std::make_shared<FakeUpdates>();
};

// ---------------------------------------------------------------------------------------------
// The runtime behind run_app: builds the App on the backend and runs setup on the calling thread.

class FakeRuntime final : public Runtime {
 public:
  explicit FakeRuntime(std::shared_ptr<FakeBackend> backend = nullptr);
  // Takes the builder's command handler and hotkey plug-in, makes the calling thread the main
  // thread and runs setup there; returns setup's error, else success once setup has returned.
  Status run(AppBuilder builder, Context context) override;
  const std::shared_ptr<FakeBackend>& backend() const { return backend_; }
  // The plug-ins the builder carried, in order.
  const std::vector<Plugin>& plugins() const { return plugins_; }

 private:
  std::shared_ptr<FakeBackend> backend_;
  std::vector<Plugin> plugins_;
};

}  // namespace host::fake
