/*
 * Keeps windows, views, hotkeys and a log of operations in memory and answers the backend's calls
 * from them, with controls that let a test shape that state and play the platform's side. One
 * thread is bound as main. Calls made on it take effect at once, while calls from other threads
 * become tasks that run only when the test pumps, and ask makes such a caller wait on a future.
 * Most operations first take a failure queued by fail_next for their kind, then record an Op.
 * state_mutex_ guards the model and log, and queue_mutex_ guards the tasks. shutdown ends the
 * queue and cancels what still waits.
 */
#include <charconv>
#include <cmath>
#include <future>
#include <stdexcept>
#include <utility>

#include "base/log.h"
#include "host/call_delivery.h"
#include "host/fake/fake_host.h"
#include "host/own_pages.h"

namespace host::fake {

namespace {

// The error every call returns once shutdown has ended the queue. It is also the value a cancelled
// ask resolves to.
constexpr const char* kEnded = "the main loop has ended";

// The shortest text that reads back as the same double ("1280", "1066.6666666666667").
std::string num(double v) {
  // to_chars without a format writes the shortest round-trip form. 64 bytes is far more than any
  // double needs, so r.ptr stays within buf.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string page_text(const std::variant<std::string, Url>& page) {
  // A page is either path text or a Url. Logs show it as given, or a Url by its href.
  if (const auto* s = std::get_if<std::string>(&page)) return *s;
  return std::get<Url>(page).href();
}

// A path is read on the own origin: a leading slash is dropped and one added back, so "/a" and "a"
// both give own_origin() + "/a". Text that does not parse gives nothing.
std::optional<Url> page_url(const std::variant<std::string, Url>& page) {
  if (const auto* u = std::get_if<Url>(&page)) return *u;
  std::string path = std::get<std::string>(page);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  Result<Url> u = base::parse_url(own_origin() + "/" + path);
  if (!u) return std::nullopt;
  return std::move(u).value();
}

// Passes every updater call to the shared FakeUpdates, so each updater made shows the releases,
// downloads and installs the test set up there.
class ScriptedUpdater final : public Updater {
 public:
  explicit ScriptedUpdater(std::shared_ptr<FakeUpdates> updates) : updates_(std::move(updates)) {}
  Result<std::optional<Release>> check() override { return updates_->check(); }
  Result<std::string> download(const Release& r,
                               const std::function<void(std::size_t, std::optional<uint64_t>)>& chunk) override {
    return updates_->download(r, chunk);
  }
  Status install(const Release& r, const std::string& package) override { return updates_->install(r, package); }

 private:
  std::shared_ptr<FakeUpdates> updates_;
};

}  // namespace

// Prints an Op as {kind, label, "args"}, adding the error only when there is one, so a failed
// comparison of ops reads plainly.
void PrintTo(const Op& op, std::ostream* os) {
  *os << "{" << op.kind << ", " << op.label << ", \"" << op.args << "\"";
  if (!op.error.empty()) *os << ", error \"" << op.error << "\"";
  *os << "}";
}

// The text used in logs, in refusals and by press_hotkey: the modifiers' text, then the code name,
// or # and the numeric key code when the name is empty (key code 65 with no name ends in #65).
std::string hotkey_code_text(const Hotkey& hotkey) {
  return modifiers_text(hotkey.modifiers) +
         (hotkey.code_name.empty() ? "#" + std::to_string(hotkey.key_code) : hotkey.code_name);
}

// ---------------------------------------------------------------------------------------------
// The native view handed to with_native_view.

class FakeBackend::NativeViewImpl final : public NativeView {
 public:
  // Ties a native view to one view label. Its scripts go through run_script, so they are logged
  // and answered through the queue like the engine's.
  NativeViewImpl(FakeBackend& backend, std::string view) : backend_(backend), view_(std::move(view)) {}
  void execute_script(const std::string& script, ScriptCompletion done) override {
    backend_.run_script(view_, script, std::move(done));
  }

 private:
  FakeBackend& backend_;
  std::string view_;
};

// ---------------------------------------------------------------------------------------------
// Construction and the test's controls.

std::shared_ptr<FakeBackend> FakeBackend::create(Context context) {
  // The backend must be owned by a shared_ptr, because app() and invoke rely on shared_from_this.
  return std::make_shared<FakeBackend>(std::move(context));
}

FakeBackend::FakeBackend(Context context) : context_(std::move(context)) {}

// Ending the queue here cancels any ask still waiting, so a thread blocked on one gets the ended
// error instead of waiting forever.
FakeBackend::~FakeBackend() { shutdown(); }

// App holds a shared pointer to this backend. shared_from_this throws when no shared_ptr owns it.
App FakeBackend::app() { return App(shared_from_this()); }

// The test's controls take state_mutex_ and change the model directly, without logging an Op or
// taking a queued failure.
void FakeBackend::set_context(Context context) {
  std::lock_guard lock(state_mutex_);
  context_ = std::move(context);
}

void FakeBackend::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(state_mutex_);
  command_handler_ = std::move(handler);
}

void FakeBackend::set_hotkey_handler(HotkeyHandler handler) {
  std::lock_guard lock(state_mutex_);
  hotkey_handler_ = std::move(handler);
}

void FakeBackend::add_window(const std::string& label, PhysicalSize inner_size, double scale, bool focused) {
  std::lock_guard lock(state_mutex_);
  // Replaces any window with the same label, and the title starts empty. create_window instead
  // fails on a duplicate.
  windows_[label] = FakeWindow{label, "", inner_size, scale, focused};
}

void FakeBackend::remove_window(const std::string& label) {
  std::lock_guard lock(state_mutex_);
  windows_.erase(label);
}

void FakeBackend::add_view(const std::string& label, const std::string& window) {
  std::lock_guard lock(state_mutex_);
  FakeView v;
  v.label = label;
  v.window = window;
  // The builder gets the label so the view looks like one made by add_child_view. Its page, kind
  // and handlers stay default, and it has no address until set_view_url.
  v.builder.label = label;
  views_[label] = std::move(v);
}

void FakeBackend::remove_view(const std::string& label) {
  std::lock_guard lock(state_mutex_);
  views_.erase(label);
}

void FakeBackend::set_window_inner_size(const std::string& label, PhysicalSize size) {
  std::lock_guard lock(state_mutex_);
  FakeWindow* w = find_window(label);
  // An unknown label throws logic_error here, while the backend calls report it as a failed
  // Status.
  if (!w) throw std::logic_error("fake host: no window " + label);
  w->inner_size = size;
}

void FakeBackend::set_window_scale(const std::string& label, double scale) {
  std::lock_guard lock(state_mutex_);
  FakeWindow* w = find_window(label);
  if (!w) throw std::logic_error("fake host: no window " + label);
  w->scale = scale;
}

void FakeBackend::set_window_focused(const std::string& label, bool focused) {
  std::lock_guard lock(state_mutex_);
  FakeWindow* w = find_window(label);
  if (!w) throw std::logic_error("fake host: no window " + label);
  w->focused = focused;
}

void FakeBackend::set_view_url(const std::string& label, const Url& url) {
  std::lock_guard lock(state_mutex_);
  FakeView* v = find_view(label);
  if (!v) throw std::logic_error("fake host: no view " + label);
  v->url = url;
}

// Returns a copy taken under the lock, so the test can inspect it while other threads change the
// model.
std::optional<FakeWindow> FakeBackend::window(const std::string& label) const {
  std::lock_guard lock(state_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::optional<FakeView> FakeBackend::view(const std::string& label) const {
  std::lock_guard lock(state_mutex_);
  auto it = views_.find(label);
  if (it == views_.end()) return std::nullopt;
  return it->second;
}

void FakeBackend::fail_next(const std::string& kind, const std::string& text) {
  std::lock_guard lock(state_mutex_);
  // Failures queue per kind in order. Two fail_next calls for one kind make its next two
  // operations fail, each with its own text.
  failures_[kind].push_back(text);
}

std::vector<Op> FakeBackend::ops() const {
  std::lock_guard lock(state_mutex_);
  return log_;
}

std::vector<Op> FakeBackend::take_ops() {
  std::lock_guard lock(state_mutex_);
  // Hands over the log and leaves it empty, so the next check sees only what follows.
  return std::exchange(log_, {});
}

// Keeps the log's order. An op is taken once even when its kind is listed twice.
std::vector<Op> FakeBackend::ops_of(std::initializer_list<std::string_view> kinds) const {
  std::lock_guard lock(state_mutex_);
  std::vector<Op> out;
  for (const Op& op : log_) {
    for (std::string_view k : kinds) {
      if (op.kind == k) {
        out.push_back(op);
        break;
      }
    }
  }
  return out;
}

std::vector<Emitted> FakeBackend::emitted() const {
  std::vector<Emitted> out;
  // Rebuilds events from the emit_to_view log, where args is the event, a space and the JSON
  // payload: "ready {\"a\":1}" gives event ready and payload {"a":1}. Failed emits are skipped.
  for (const Op& op : ops_of({"emit_to_view"})) {
    if (!op.error.empty()) continue;
    std::size_t space = op.args.find(' ');
    out.push_back(Emitted{op.label, op.args.substr(0, space), Json::parse(op.args.substr(space + 1))});
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The main thread and its queue.

bool FakeBackend::on_main_thread() const { return main_thread_.on_bound_thread(); }

// FakeRuntime::run calls this first, so the thread that runs the app is the one that may pump and
// run tasks at once.
void FakeBackend::become_main_thread() { main_thread_.bind_to_this_thread(); }

void FakeBackend::require_main(const char* what) const { base::require_main_thread(main_thread_, what); }

Status FakeBackend::enqueue(Task task) {
  {
    std::lock_guard lock(queue_mutex_);
    // Once ended_ is set nothing more is queued, so no task waits that shutdown will never cancel.
    // The notify, sent after the lock is released, wakes pump_until and wait_for_posts.
    if (ended_) return Error{kEnded};
    queue_.push_back(std::move(task));
  }
  queue_cv_.notify_all();
  return base::ok();
}

Status FakeBackend::post(Task task) {
  // On the main thread the task runs at once, inside the caller. Elsewhere it is queued.
  if (!on_main_thread()) return enqueue(std::move(task));
  {
    std::lock_guard lock(queue_mutex_);
    // Checked on the main thread too, so after shutdown a direct call fails the same way a queued
    // one would.
    if (ended_) return Error{kEnded};
  }
  task.run();
  return base::ok();
}

bool FakeBackend::pump_one() {
  require_main("pump_one");
  Task task;
  {
    std::lock_guard lock(queue_mutex_);
    if (queue_.empty()) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
  }
  // The task runs outside queue_mutex_, so it may queue more work. That work runs in a later pump.
  task.run();
  return true;
}

std::size_t FakeBackend::pump_all() {
  std::size_t n = 0;
  while (pump_one()) ++n;
  return n;
}

// Each round pumps everything, checks done, then waits up to 5 ms for a post or the end. With
// max_rounds 10 that is at most about 50 ms of waiting, after which one last pump and check
// decide.
bool FakeBackend::pump_until(const std::function<bool()>& done, int max_rounds) {
  for (int round = 0; round < max_rounds; ++round) {
    pump_all();
    if (done()) return true;
    std::unique_lock lock(queue_mutex_);
    queue_cv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !queue_.empty() || ended_; });
  }
  pump_all();
  return done();
}

std::size_t FakeBackend::queued() const {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

// Waits for other threads to queue at least n tasks without running any, e.g. to see that a
// worker's call was queued rather than run.
bool FakeBackend::wait_for_posts(std::size_t n, std::chrono::milliseconds patience) const {
  std::unique_lock lock(queue_mutex_);
  return queue_cv_.wait_for(lock, patience, [&] { return queue_.size() >= n; });
}

void FakeBackend::shutdown() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(queue_mutex_);
    // ended_ is set and the queue taken under one lock, so no task slips in between. The cancels
    // run after the lock is released; tasks with no cancel, as change queues them, are simply
    // dropped.
    ended_ = true;
    dropped.swap(queue_);
  }
  queue_cv_.notify_all();
  for (Task& t : dropped) {
    if (t.cancel) t.cancel();
  }
}

// ---------------------------------------------------------------------------------------------
// How operations take effect.

std::optional<std::string> FakeBackend::take_failure(const std::string& kind) {
  // Called with state_mutex_ held. Takes the oldest failure queued for the kind, if there is one.
  auto it = failures_.find(kind);
  if (it == failures_.end() || it->second.empty()) return std::nullopt;
  std::string text = std::move(it->second.front());
  it->second.pop_front();
  return text;
}

// Called with state_mutex_ held. An empty error marks a success.
void FakeBackend::record(std::string kind, std::string label, std::string args, const std::string& error) {
  log_.push_back(Op{std::move(kind), std::move(label), std::move(args), error});
}

FakeView* FakeBackend::find_view(const std::string& label) {
  auto it = views_.find(label);
  return it == views_.end() ? nullptr : &it->second;
}

FakeWindow* FakeBackend::find_window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

Status FakeBackend::missing_view(const std::string& label) const { return Error{"view " + label + " not found"}; }

// A queued failure takes the place of the effect, so the model stays as it was, and either way the
// outcome is logged. Off the main thread the Status is ok at once, and the real outcome shows only
// in the log once the task is pumped.
Status FakeBackend::change(std::string kind, std::string label, std::string args, std::function<Status()> effect) {
  auto apply = [this, kind = std::move(kind), label = std::move(label), args = std::move(args),
                effect = std::move(effect)]() -> Status {
    std::lock_guard lock(state_mutex_);
    Status s = base::ok();
    if (auto failure = take_failure(kind)) {
      s = Error{*failure};
    } else {
      s = effect();
    }
    record(kind, label, args, s ? std::string() : s.error_text());
    return s;
  };
  if (!on_main_thread()) return enqueue(Task{[apply] { (void)apply(); }, {}});
  {
    std::lock_guard lock(queue_mutex_);
    if (ended_) return Error{kEnded};
  }
  return apply();
}

template <class T>
Result<T> FakeBackend::ask(std::string kind, std::string label, std::string args, std::function<Result<T>()> answer) {
  auto apply = [this, kind = std::move(kind), label = std::move(label), args = std::move(args),
                answer = std::move(answer)]() -> Result<T> {
    std::lock_guard lock(state_mutex_);
    if (auto failure = take_failure(kind)) {
      record(kind, label, args, *failure);
      return Error{*failure};
    }
    Result<T> r = answer();
    record(kind, label, args, r ? std::string() : r.error_text());
    return r;
  };
  if (on_main_thread()) {
    {
      std::lock_guard lock(queue_mutex_);
      if (ended_) return Error{kEnded};
    }
    return apply();
  }
  // The promise is shared by the run and cancel callbacks. A task is either pumped or dropped by
  // shutdown, so exactly one of them sets the value.
  auto promise = std::make_shared<std::promise<Result<T>>>();
  std::future<Result<T>> answered = promise->get_future();
  Status posted = enqueue(
      Task{[promise, apply] { promise->set_value(apply()); }, [promise] { promise->set_value(Error{kEnded}); }});
  // An already ended queue returns kEnded at once, without waiting.
  if (!posted) return posted.error();
  // Blocks this thread until the main thread pumps or shuts down. If neither happens, it waits
  // forever.
  return answered.get();
}

// ---------------------------------------------------------------------------------------------
// Backend: windows.

const Context& FakeBackend::context() const { return context_; }

Result<Window> FakeBackend::create_window(const App& app, const std::string& label, const std::string& title,
                                          LogicalSize size) {
  // args holds the title and the size, e.g. "Main,1280,720". The size is rounded to whole pixels
  // at scale 1.0, so 1066.6 becomes 1067, and the window starts unfocused.
  return ask<Window>("create_window", label, title + "," + num(size.width) + "," + num(size.height),
                     [this, app, label, title, size]() -> Result<Window> {
                       if (find_window(label)) return Error{"window " + label + " already exists"};
                       PhysicalSize inner{static_cast<uint32_t>(std::lround(size.width)),
                                          static_cast<uint32_t>(std::lround(size.height))};
                       windows_[label] = FakeWindow{label, title, inner, 1.0, false};
                       return Window(app, label);
                     });
}

bool FakeBackend::has_window(std::string_view label) {
  // A plain query under the lock: nothing is logged and no queued failure is taken.
  std::lock_guard lock(state_mutex_);
  return windows_.find(label) != windows_.end();
}

Result<PhysicalSize> FakeBackend::window_inner_size(const std::string& label) {
  return ask<PhysicalSize>("window_inner_size", label, "", [this, label]() -> Result<PhysicalSize> {
    FakeWindow* w = find_window(label);
    if (!w) return Error{"window " + label + " not found"};
    return w->inner_size;
  });
}

Result<double> FakeBackend::window_scale_factor(const std::string& label) {
  return ask<double>("window_scale_factor", label, "", [this, label]() -> Result<double> {
    FakeWindow* w = find_window(label);
    if (!w) return Error{"window " + label + " not found"};
    return w->scale;
  });
}

// As the real host, from the focus state it keeps: at once, on any thread, with no pump.
Result<bool> FakeBackend::window_is_focused(const std::string& label) {
  // Checks a queued failure first, then the window. A missing window leaves the not-found error
  // set at the start. It is logged as ask logs, but never queued.
  std::lock_guard lock(state_mutex_);
  Result<bool> answer = Error{"window " + label + " not found"};
  if (auto failure = take_failure("window_is_focused")) {
    answer = Error{*failure};
  } else if (FakeWindow* w = find_window(label)) {
    answer = w->focused;
  }
  record("window_is_focused", label, "", answer ? std::string() : answer.error_text());
  return answer;
}

Status FakeBackend::set_window_title(const std::string& label, const std::string& title) {
  return change("set_window_title", label, title, [this, label, title]() -> Status {
    FakeWindow* w = find_window(label);
    if (!w) return Error{"window " + label + " not found"};
    w->title = title;
    return base::ok();
  });
}

void FakeBackend::on_window_event(const Window& w, WindowEventHandler handler) {
  const std::string& label = w.label();
  (void)change("on_window_event", label, "", [this, label, handler = std::move(handler)]() -> Status {
    if (!find_window(label)) return Error{"window " + label + " not found"};
    window_handlers_[label].push_back(handler);
    return base::ok();
  });
}

// ---------------------------------------------------------------------------------------------
// Backend: views.

Result<View> FakeBackend::add_child_view(const Window& w, ViewBuilder b, LogicalPosition pos, LogicalSize size) {
  std::string label = b.label;
  // args lists the window, the page, the position and the size, e.g. "main,/app,0,0,800,600".
  std::string args = w.label() + "," + page_text(b.page) + "," + num(pos.x) + "," + num(pos.y) + "," + num(size.width) +
                     "," + num(size.height);
  const App& app = w.app();
  const std::string& window = w.label();
  return ask<View>("add_child_view", label, std::move(args),
                   [this, app, window, label, b = std::move(b), pos, size]() -> Result<View> {
                     if (!find_window(window)) return Error{"window " + window + " not found"};
                     // A duplicate view label fails even when it belongs to another window.
                     if (find_view(label)) return Error{"view " + label + " already exists"};
                     const std::optional<Url> first = page_url(b.page);
                     // An own-page view must start at an address on the own origin. A page that
                     // does not parse fails this test too.
                     if (b.kind == ViewKind::OwnPage && !(first && is_own_origin(*first)))
                       return Error{"view " + label + " is made for own pages, not " + page_text(b.page)};
                     FakeView v;
                     v.label = label;
                     v.window = window;
                     v.builder = b;
                     v.position = pos;
                     v.size = size;
                     // The address starts as the first page, or empty when the page does not
                     // parse, in which case view_url reports no address.
                     v.url = first;
                     views_[label] = std::move(v);
                     return View(app, label);
                   });
}

bool FakeBackend::has_view(std::string_view label) {
  std::lock_guard lock(state_mutex_);
  return views_.find(label) != views_.end();
}

// Answered at once on any thread, without logging or taking a queued failure.
Result<std::string> FakeBackend::view_window_label(const std::string& view) {
  std::lock_guard lock(state_mutex_);
  FakeView* v = find_view(view);
  if (!v) return missing_view(view).error();
  return v->window;
}

Status FakeBackend::show_view(const std::string& view) {
  return change("show_view", view, "", [this, view]() -> Status {
    FakeView* v = find_view(view);
    if (!v) return missing_view(view);
    v->visible = true;
    return base::ok();
  });
}

Status FakeBackend::hide_view(const std::string& view) {
  return change("hide_view", view, "", [this, view]() -> Status {
    FakeView* v = find_view(view);
    if (!v) return missing_view(view);
    v->visible = false;
    return base::ok();
  });
}

Status FakeBackend::set_view_position(const std::string& view, LogicalPosition pos) {
  return change("set_view_position", view, num(pos.x) + "," + num(pos.y), [this, view, pos]() -> Status {
    FakeView* v = find_view(view);
    if (!v) return missing_view(view);
    v->position = pos;
    return base::ok();
  });
}

Status FakeBackend::set_view_size(const std::string& view, LogicalSize size) {
  return change("set_view_size", view, num(size.width) + "," + num(size.height), [this, view, size]() -> Status {
    FakeView* v = find_view(view);
    if (!v) return missing_view(view);
    v->size = size;
    return base::ok();
  });
}

Status FakeBackend::focus_view(const std::string& view) {
  // Along with reload_view, step_view_history and eval_in_view, this changes nothing in the model.
  // They only log and fail for an unknown view, so a test checks their Ops.
  return change("focus_view", view, "",
                [this, view]() -> Status { return find_view(view) ? base::ok() : missing_view(view); });
}

Status FakeBackend::navigate_view(const std::string& view, const Url& address) {
  return change("navigate_view", view, address.href(), [this, view, address]() -> Status {
    FakeView* v = find_view(view);
    if (!v) return missing_view(view);
    v->url = address;
    return base::ok();
  });
}

Status FakeBackend::reload_view(const std::string& view) {
  return change("reload_view", view, "",
                [this, view]() -> Status { return find_view(view) ? base::ok() : missing_view(view); });
}

Status FakeBackend::step_view_history(const std::string& view, HistoryStep step) {
  return change("step_view_history", view, step == HistoryStep::Back ? "back" : "forward",
                [this, view]() -> Status { return find_view(view) ? base::ok() : missing_view(view); });
}

Status FakeBackend::eval_in_view(const std::string& view, const std::string& script) {
  return change("eval_in_view", view, script,
                [this, view]() -> Status { return find_view(view) ? base::ok() : missing_view(view); });
}

Result<Url> FakeBackend::view_url(const std::string& view) {
  return ask<Url>("view_url", view, "", [this, view]() -> Result<Url> {
    FakeView* v = find_view(view);
    if (!v) return missing_view(view).error();
    // A view made with add_view, or with a page that did not parse, has no address until one is
    // set.
    if (!v->url) return Error{"view " + view + " has no address"};
    return *v->url;
  });
}

Status FakeBackend::with_native_view(const std::string& view, std::function<void(NativeView&)> fn) {
  // Like change, but fn runs after state_mutex_ is released, so it may call back into the backend,
  // e.g. execute_script, which takes the lock again.
  auto apply = [this, view, fn = std::move(fn)]() -> Status {
    Status s = base::ok();
    {
      std::lock_guard lock(state_mutex_);
      if (auto failure = take_failure("with_native_view")) {
        s = Error{*failure};
      } else if (!find_view(view)) {
        s = missing_view(view);
      }
      record("with_native_view", view, "", s ? std::string() : s.error_text());
    }
    if (!s) return s;
    // native refers to this backend and lives only while fn runs. A script it starts completes
    // later through the queue.
    NativeViewImpl native(*this, view);
    fn(native);
    return s;
  };
  if (!on_main_thread()) return enqueue(Task{[apply] { (void)apply(); }, {}});
  {
    std::lock_guard lock(queue_mutex_);
    if (ended_) return Error{kEnded};
  }
  return apply();
}

void FakeBackend::run_script(const std::string& view, const std::string& script, ScriptCompletion done) {
  require_main("a native view's script");
  // Unless a failure or a queued outcome says otherwise, a script succeeds with the result text
  // null.
  ScriptOutcome outcome{true, "", "null"};
  {
    std::lock_guard lock(state_mutex_);
    if (auto failure = take_failure("native_execute_script")) {
      outcome = ScriptOutcome{false, *failure, ""};
    } else if (auto it = script_outcomes_.find(view); it != script_outcomes_.end() && !it->second.empty()) {
      outcome = std::move(it->second.front());
      it->second.pop_front();
    }
    record("native_execute_script", view, script, outcome.ok ? std::string() : outcome.error);
  }
  // The engine answers later, from the main loop, never inside the call that asked.
  (void)enqueue(Task{[done = std::move(done), outcome] {
                       // The task has no cancel, and an ended queue refuses it, so after shutdown
                       // done is not called.
                       if (done) done(outcome);
                     },
                     {}});
}

void FakeBackend::queue_script_outcome(const std::string& view, ScriptOutcome outcome) {
  std::lock_guard lock(state_mutex_);
  script_outcomes_[view].push_back(std::move(outcome));
}

// ---------------------------------------------------------------------------------------------
// Backend: events, posts and services.

Status FakeBackend::emit_to_view(std::string_view label, std::string_view event, const Json& payload) {
  // As on the real host, an event for a view with no listener is lost, and a view that is not there
  // is an error.
  std::string args = std::string(event) + " " + base::json_dump(payload);
  // Only checks that the view exists. Delivery to listeners is not modelled, and emitted() reads
  // events back from the log.
  return change("emit_to_view", std::string(label), std::move(args), [this, to = std::string(label)]() -> Status {
    if (!find_view(to)) return missing_view(to);
    return base::ok();
  });
}

Status FakeBackend::run_on_main_thread(std::function<void()> fn) {
  {
    std::lock_guard lock(state_mutex_);
    // A queued failure refuses the call before anything is posted and is logged at once. A success
    // is logged only when the task runs, so a call from another thread leaves no Op until it is
    // pumped.
    if (auto failure = take_failure("run_on_main_thread")) {
      record("run_on_main_thread", "", "", *failure);
      return Error{*failure};
    }
  }
  return post(Task{[this, fn = std::move(fn)] {
                     {
                       std::lock_guard lock(state_mutex_);
                       record("run_on_main_thread", "", "", "");
                     }
                     fn();
                   },
                   {}});
}

Status FakeBackend::register_hotkey(const Hotkey& hotkey) {
  std::string text = hotkey_code_text(hotkey);
  // Unavailable hotkeys come before a refusal of this text. Registering an equal hotkey again
  // succeeds without adding a second entry.
  return ask<void>("register_hotkey", "", text, [this, hotkey, text]() -> Status {
    if (hotkeys_unavailable_) return Error{*hotkeys_unavailable_};
    if (auto it = hotkey_refusals_.find(text); it != hotkey_refusals_.end()) return Error{it->second};
    for (const Hotkey& h : hotkeys_) {
      if (h == hotkey) return base::ok();
    }
    hotkeys_.push_back(hotkey);
    return base::ok();
  });
}

Status FakeBackend::unregister_all_hotkeys() {
  return ask<void>("unregister_all_hotkeys", "", "", [this]() -> Status {
    if (hotkeys_unavailable_) return Error{*hotkeys_unavailable_};
    hotkeys_.clear();
    return base::ok();
  });
}

Status FakeBackend::hotkeys_available() {
  std::lock_guard lock(state_mutex_);
  if (hotkeys_unavailable_) return Error{*hotkeys_unavailable_};
  return base::ok();
}

Result<std::unique_ptr<Updater>> FakeBackend::make_updater() {
  std::lock_guard lock(state_mutex_);
  // Every updater made shares updates_, so what the test sets up there applies to all of them.
  if (auto failure = take_failure("make_updater")) {
    record("make_updater", "", "", *failure);
    return Error{*failure};
  }
  record("make_updater", "", "", "");
  return std::unique_ptr<Updater>(std::make_unique<ScriptedUpdater>(updates_));
}

void FakeBackend::refuse_hotkey(const std::string& text, const std::string& error) {
  std::lock_guard lock(state_mutex_);
  hotkey_refusals_[text] = error;
}

void FakeBackend::allow_hotkey(const std::string& text) {
  std::lock_guard lock(state_mutex_);
  hotkey_refusals_.erase(text);
}

void FakeBackend::set_hotkeys_unavailable(const std::string& why) {
  std::lock_guard lock(state_mutex_);
  // While set, register_hotkey, unregister_all_hotkeys and hotkeys_available all fail with this
  // text.
  hotkeys_unavailable_ = why;
}

std::vector<Hotkey> FakeBackend::registered_hotkeys() const {
  std::lock_guard lock(state_mutex_);
  return hotkeys_;
}

// Matches registered hotkeys by their text, and when several share it the last one wins. Returns
// false when none matches or no handler is set. The handler runs outside the lock.
bool FakeBackend::press_hotkey(const std::string& text, HotkeyState state) {
  require_main("press_hotkey");
  std::optional<Hotkey> hotkey;
  HotkeyHandler handler;
  {
    std::lock_guard lock(state_mutex_);
    for (const Hotkey& h : hotkeys_) {
      if (hotkey_code_text(h) == text) hotkey = h;
    }
    handler = hotkey_handler_;
  }
  if (!hotkey || !handler) return false;
  handler(app(), *hotkey, state);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Events the platform delivers.

void FakeBackend::fire_window_event(const std::string& window, const WindowEvent& event) {
  require_main("fire_window_event");
  // Handlers are copied under the lock and run without it, so a handler may add handlers or call
  // the backend. Focus events also update what window_is_focused reports, even for a window with
  // no handlers.
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard lock(state_mutex_);
    if (auto it = window_handlers_.find(window); it != window_handlers_.end()) handlers = it->second;
    // The focus the host keeps follows the window's own focus events.
    FakeWindow* w = find_window(window);
    if (w && (event.kind == WindowEventKind::Focused || event.kind == WindowEventKind::Unfocused))
      w->focused = event.kind == WindowEventKind::Focused;
  }
  Window w(app(), window);
  for (const WindowEventHandler& h : handlers) h(w, event);
}

void FakeBackend::fire_page_load(const std::string& view, const Url& address, PageLoadPhase phase) {
  // Only the handler in the view's builder hears it. Nothing is logged, and the view's address is
  // unchanged.
  require_main("fire_page_load");
  PageLoadHandler handler;
  {
    std::lock_guard lock(state_mutex_);
    if (FakeView* v = find_view(view)) handler = v->builder.page_load_handler;
  }
  if (handler) handler(View(app(), view), address, phase);
}

// As the real host's guard: the view's kind, the page it was made with and the page it shows decide.
bool FakeBackend::page_navigates(const std::string& view, NavigationCause cause, const Url& to) {
  require_main("page_navigates");
  std::lock_guard lock(state_mutex_);
  FakeView* v = find_view(view);
  if (!v) throw std::logic_error("fake host: no view " + view);
  // The first page falls back to the target when the builder's page does not parse. A refused
  // navigation is logged and the address kept. An allowed new-window request also keeps the
  // address, because the view itself does not move.
  const Url first = page_url(v->builder.page).value_or(to);
  if (!navigation_allowed(v->builder.kind, first, Navigation{cause, to, v->url})) {
    base::log_line(navigation_refusal(view, to));
    return false;
  }
  if (cause != NavigationCause::NewWindow) v->url = to;
  return true;
}

std::optional<NewWindowDecision> FakeBackend::request_new_window(const std::string& view, const Url& address,
                                                                 const WindowFeatures& features) {
  require_main("request_new_window");
  // A refused address denies the window. With no handler the result is empty rather than a
  // decision.
  if (!page_navigates(view, NavigationCause::NewWindow, address)) return NewWindowDecision::Deny;
  NewWindowHandler handler;
  {
    std::lock_guard lock(state_mutex_);
    if (FakeView* v = find_view(view)) handler = v->builder.new_window_handler;
  }
  if (!handler) return std::nullopt;
  return handler(address, features);
}

// Plays a page calling a command. Whether the caller is an own page comes from the view's current
// address, and the handler and grants are copied under the lock before delivery.
std::shared_ptr<FakeResponder> FakeBackend::invoke(const std::string& view, const std::string& command, Json args) {
  require_main("invoke");
  auto page = std::make_shared<FakeResponder>();
  bool own_page = false;
  CommandHandler handler;
  GrantTable grants;
  {
    std::lock_guard lock(state_mutex_);
    if (FakeView* v = find_view(view); v && v->url) {
      own_page = is_own_origin(*v->url);
    }
    handler = command_handler_;
    grants = context_.grants;
  }
  Call call{command, std::move(args), view, app(), std::make_shared<OnceResponder>(page)};
  // The targets list the views at the moment they are asked for and emit through emit_to_view, so
  // events raised by the call are logged like any other.
  const EventTargets targets{[this] {
                               std::lock_guard lock(state_mutex_);
                               std::vector<std::string> labels;
                               for (const auto& [label, v] : views_) labels.push_back(label);
                               return labels;
                             },
                             [this](std::string_view to, std::string_view event, const Json& payload) {
                               return emit_to_view(to, event, payload);
                             }};
  deliver_page_call(grants, handler, std::move(call), own_page, events_, targets);
  return page;
}

// ---------------------------------------------------------------------------------------------
// The runtime.

FakeRuntime::FakeRuntime(std::shared_ptr<FakeBackend> backend)
    : backend_(backend ? std::move(backend) : FakeBackend::create()) {}

Status FakeRuntime::run(AppBuilder builder, Context context) {
  // Binds the calling thread as main before anything else, so setup and later pumps run on it. If
  // several HotkeyPlugins are listed, the last one's handler stays.
  backend_->become_main_thread();
  backend_->set_context(std::move(context));
  backend_->set_command_handler(std::move(builder.command_handler));
  plugins_ = std::move(builder.plugins);
  for (const Plugin& p : plugins_) {
    if (const auto* hotkeys = std::get_if<HotkeyPlugin>(&p)) backend_->set_hotkey_handler(hotkeys->handler);
  }
  // Without setup, run returns at once with the backend ready for the test to drive.
  if (!builder.setup) return base::ok();
  App app = backend_->app();
  return builder.setup(app);
}

}  // namespace host::fake
