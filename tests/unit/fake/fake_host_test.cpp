// The fake host as the application's tests rely on it: the main-thread model, the operation log,
// scripted failures and the scripted services.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_check.h"
#include "host/fake/fake_host.h"
#include "host/host.h"

namespace {

using host::Json;
using host::fake::FakeBackend;
using host::fake::Op;

// Each test gets its own backend, which holds a main window of 1280 by 860 and the two views
// "toolbar" and "panel" that the tests address by label. app is taken from backend, so backend
// must stay declared first.
struct FakeHost : ::testing::Test {
  std::shared_ptr<FakeBackend> backend = FakeBackend::create();
  host::App app = backend->app();

  void SetUp() override {
    backend->add_window("main", {1280, 860});
    backend->add_view("toolbar");
    backend->add_view("panel");
  }
  // Runs after every test, even one stopped by a failed ASSERT; shutdown also releases a call that
  // is still waiting for a pump.
  void TearDown() override { backend->shutdown(); }

  // A handle is only the app and a label: a missing label is not caught here but reported by the
  // call that uses it, as "window nowhere not found" below.
  host::View view(const char* label) { return host::View(app, label); }
  host::Window main_window() { return host::Window(app, "main"); }
};

// ---------------------------------------------------------------------------------------------
// The main thread and its queue.

TEST_F(FakeHost, MainThreadOperationsTakeEffectAtOnceAndAreRecorded) {
  // On the main thread an operation applies to the fake's state at once. Each operation is logged
  // as an Op holding its kind, the view's label, its arguments as text, and the error text, which
  // stays empty on success.
  ASSERT_TRUE(host::set_view_position(view("panel"), {1280, 44}));
  // The log writes a double with enough digits to tell it apart, so 1066 + 2/3 appears as
  // 1066.6666666666667 and not as a rounded 1066.67.
  ASSERT_TRUE(host::set_view_size(view("panel"), {1066.0 + 2.0 / 3.0, 816}));
  ASSERT_TRUE(host::hide_view(view("panel")));
  // take_ops hands back the log and empties it, which the empty ops() at the end confirms.
  EXPECT_EQ(backend->take_ops(), (std::vector<Op>{{"set_view_position", "panel", "1280,44", ""},
                                                  {"set_view_size", "panel", "1066.6666666666667,816", ""},
                                                  {"hide_view", "panel", "", ""}}));
  // The fake's own record of the view shows the effects of the calls just made.
  auto panel = backend->view("panel");
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->visible);
  EXPECT_EQ(panel->position.x, 1280);
  EXPECT_TRUE(backend->ops().empty());
}

// The order itself is the host contract's (tests/contract); here, the fake's pump and its log.
TEST_F(FakeHost, PostsWaitForThePumpAndTheLogKeepsEachThreadsOrder) {
  // Off the main thread both calls of an iteration are queued, so 8 threads making 50 iterations
  // each leave 2 × 8 × 50 = 800 entries in the queue.
  constexpr int kThreads = 8, kEach = 50;
  std::mutex ticket_mutex;
  int next_ticket = 0;
  // Only closures run by the pump touch ran, and the pump runs on this thread, so ran needs no
  // lock of its own.
  std::vector<int> ran;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied so each thread writes its own index into the x of its positions; the walk below
    // reads the thread back from it.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The ticket is drawn and the closure posted under one lock, so tickets follow post order.
        std::lock_guard lock(ticket_mutex);
        int ticket = next_ticket++;
        ASSERT_TRUE(host::run_on_main_thread(app, [&ran, ticket] { ran.push_back(ticket); }));
        // Still under the lock, so this operation lands in the log right after its own thread's
        // post; the walk in steps of two below depends on that.
        ASSERT_TRUE(host::set_view_position(view("panel"), {double(t), double(i)}));
      }
    });
  }
  for (auto& th : threads) th.join();

  EXPECT_TRUE(ran.empty());  // nothing ran before the main thread pumped
  // Operations from other threads wait in the queue just like the posted closures.
  EXPECT_EQ(backend->queued(), std::size_t(2 * kThreads * kEach));
  // One pump runs one entry, here the first closure posted.
  EXPECT_TRUE(backend->pump_one());
  EXPECT_EQ(ran.size(), 1u);
  // Of the 800 entries only the 400 closures append to ran.
  backend->pump_all();
  EXPECT_EQ(ran.size(), std::size_t(kThreads * kEach));

  // Each thread's own operations kept their order too, interleaved with its posts.
  std::vector<int> next_i(kThreads, 0);
  auto ops = backend->ops();
  ASSERT_EQ(ops.size(), std::size_t(2 * kThreads * kEach));
  // Entries come in pairs of a post and an operation. For each thread, the second number must
  // count up from 0, so thread 3's fifth operation must read "3,4".
  for (std::size_t k = 0; k < ops.size(); k += 2) {
    EXPECT_EQ(ops[k].kind, "run_on_main_thread");
    ASSERT_EQ(ops[k + 1].kind, "set_view_position");
    // The positions are whole doubles, logged without a decimal part, so the text before the comma
    // parses as the thread index.
    int t = std::stoi(ops[k + 1].args.substr(0, ops[k + 1].args.find(',')));
    EXPECT_EQ(ops[k + 1].args, std::to_string(t) + "," + std::to_string(next_i[t]++));
  }
}

// Waiting for the main thread is the host contract's (tests/contract); here, the test's settings.
TEST_F(FakeHost, QueriesAnswerTheWindowStateTheTestSets) {
  // The test writes the window state straight into the fake; the queries below answer from it.
  backend->set_window_inner_size("main", {2560, 1720});
  backend->set_window_scale("main", 2.0);
  backend->set_window_focused("main", true);

  auto size = host::window_inner_size(main_window());
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 2560u);
  EXPECT_EQ(size->height, 1720u);
  // The factor comes back exactly as it was set, so comparing doubles for equality holds here.
  EXPECT_EQ(*host::window_scale_factor(main_window()), 2.0);
  EXPECT_TRUE(*host::window_is_focused(main_window()));
}

// What belongs on the main thread is checked where the checks are built in: a test that pumps
// from another thread stops at once instead of racing the main thread.
TEST(FakeHostThreadCheck, AMainThreadControlCalledFromAnotherThreadStopsTheProcess) {
  // Without the built-in checks, a pump from another thread would not be stopped, so there is
  // nothing to test.
  if (!base::kThreadChecks) GTEST_SKIP() << "this build leaves the thread checks out";
  // The threadsafe style runs the death test in a freshly started process instead of a fork of
  // this one, which is already running threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // This test builds its own backend because it has no fixture; the thread that created it is
  // where pump_one is allowed.
  auto backend = FakeBackend::create();
  // The text is matched against what the dying child writes to stderr.
  EXPECT_DEATH(std::thread([&] { backend->pump_one(); }).join(), "pump_one belongs on the main thread");
  EXPECT_FALSE(backend->pump_one());  // on its own thread it simply finds nothing queued
}

// The focus is the host's own record, kept from the window's focus events: another thread reads it
// without the main thread pumping anything.
TEST_F(FakeHost, FocusIsAnsweredAtOnceFromAnyThreadAndFollowsTheWindowsFocusEvents) {
  // The question is asked on another thread while this thread pumps nothing. A ready answer within
  // 30 seconds therefore shows the query needs no pump. On a timeout, shutdown frees the waiting
  // call so that the std::async future's destructor, which blocks until the task ends, can return.
  const auto ask_elsewhere = [&](const std::string& label) -> base::Result<bool> {
    auto answer = std::async(std::launch::async, [&] { return host::window_is_focused(host::Window(app, label)); });
    if (answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return answer.get();
    backend->shutdown();  // releases the question that waits for a pump
    return base::Error{"no answer without the main thread"};
  };
  // One change made on the test thread, followed by the focus that a question from another thread
  // must then see.
  struct Step {
    std::string what;
    std::function<void()> change;
    bool focused;
  };
  const std::vector<Step> steps{
      {"at first", [] {}, false},
      {"focus event",
       [&] {
         backend->fire_window_event("main", {host::WindowEventKind::Focused, {}});
       },
       true},
      {"other events",
       [&] {
         // A resize does not touch the focus record, so focus stays true.
         backend->fire_window_event("main", {host::WindowEventKind::Resized, {640, 480}});
       },
       true},
      {"unfocus event",
       [&] {
         backend->fire_window_event("main", {host::WindowEventKind::Unfocused, {}});
       },
       false},
      {"set by the test", [&] { backend->set_window_focused("main", true); }, true},
  };
  for (const Step& step : steps) {
    step.change();
    const auto answer = ask_elsewhere("main");
    ASSERT_TRUE(answer) << step.what;
    EXPECT_EQ(*answer, step.focused) << step.what;
  }
  // No question reached the queue, so none of the answers came from the main thread.
  EXPECT_EQ(backend->queued(), 0u);
  // An unknown label is an error, not a plain false.
  const auto missing = ask_elsewhere("nowhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error_text(), "window nowhere not found");
  // A scripted failure also reaches a query answered off the main thread.
  backend->fail_next("window_is_focused", "no answer");
  EXPECT_EQ(ask_elsewhere("main").error_text(), "no answer");
  // Every question is logged, including the failed ones: the five steps plus "nowhere" and the
  // scripted failure make 7.
  EXPECT_EQ(backend->ops_of({"window_is_focused"}).size(), steps.size() + 2);
}

// ---------------------------------------------------------------------------------------------
// Windows, views and failures.

TEST_F(FakeHost, CreatedWindowAndViewCarryTheirDescription) {
  // An empty backend, so that create_window can make "main" itself without clashing with the
  // fixture's window.
  auto fresh = FakeBackend::create();
  host::App a = fresh->app();
  auto w = host::create_window(a, "main", "Obrinthal", {1280, 860});
  ASSERT_TRUE(w);
  auto b = host::new_view_builder("toolbar", std::string("index.html"));
  host::set_view_data_folder(b, "/data/toolbar-profile");
  auto v = host::add_child_view(*w, std::move(b), {0, 0}, {1280, 44});
  ASSERT_TRUE(v);

  // create_window logs the title and size as arguments; add_child_view logs the parent, page,
  // position and size under the view's label.
  EXPECT_EQ(fresh->take_ops(), (std::vector<Op>{{"create_window", "main", "Obrinthal,1280,860", ""},
                                                {"add_child_view", "toolbar", "main,index.html,0,0,1280,44", ""}}));
  auto window = fresh->window("main");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, "Obrinthal");
  EXPECT_EQ(window->inner_size.width, 1280u);
  auto toolbar = fresh->view("toolbar");
  ASSERT_TRUE(toolbar);
  // The builder's settings are kept on the view's record; a new view starts out visible.
  EXPECT_EQ(toolbar->builder.data_folder, base::Path("/data/toolbar-profile"));
  EXPECT_TRUE(toolbar->visible);
  auto url = host::view_url(*v);
  ASSERT_TRUE(url);
  // The page given as a relative name comes back as an absolute URL under the app's own scheme.
  EXPECT_EQ(url->href(), "obrinthal://app/index.html");

  // A second window with a label already in use is refused, whatever its size.
  auto again = host::create_window(a, "main", "Obrinthal", {1, 1});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error_text(), "window main already exists");
  // TearDown shuts down only the fixture's backend, so this one is shut down by hand.
  fresh->shutdown();
}

// A scripted failure applies only to the next call of that kind; the call after it succeeds.
TEST_F(FakeHost, FailNextFailsOnceAndIsRecorded) {
  backend->fail_next("show_view", "boom");
  base::Status first = host::show_view(view("panel"));
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error_text(), "boom");
  EXPECT_TRUE(host::show_view(view("panel")));

  // For a query, the scripted failure stands in place of the value.
  backend->fail_next("window_scale_factor", "no scale");
  auto scale = host::window_scale_factor(main_window());
  ASSERT_FALSE(scale);
  EXPECT_EQ(scale.error_text(), "no scale");

  // ops_of keeps only the kinds asked for, in log order; a failed call is still logged, with its
  // error text in the last field.
  EXPECT_EQ(backend->ops_of({"show_view", "window_scale_factor"}),
            (std::vector<Op>{{"show_view", "panel", "", "boom"},
                             {"show_view", "panel", "", ""},
                             {"window_scale_factor", "main", "", "no scale"}}));
}

TEST_F(FakeHost, NavigationChangesTheAddressAndEmitsAreRecordedWithPayload) {
  auto target = base::parse_url("https://example.com/a?b=c").value();
  ASSERT_TRUE(host::navigate_view(view("toolbar"), target));
  // The address a view reports follows the last navigation.
  EXPECT_EQ(host::view_url(view("toolbar"))->href(), "https://example.com/a?b=c");

  ASSERT_TRUE(host::emit_to_view(app, "toolbar", "browser-url", Json{{"url", "https://x/"}, {"loading", true}}));
  ASSERT_TRUE(host::emit_to_view(app, "toolbar", "open-shortcuts", Json()));
  // A view that is not there is an error of that one emit, as on the real host.
  EXPECT_EQ(host::emit_to_view(app, "nobody", "open-shortcuts", Json()).error_text(), "view nobody not found");
  // Only successful emits are kept, each with its label, event name and payload, so the emit to
  // "nobody" is missing here.
  auto emitted = backend->emitted();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].label, "toolbar");
  EXPECT_EQ(emitted[0].event, "browser-url");
  EXPECT_EQ(emitted[0].payload, (Json{{"url", "https://x/"}, {"loading", true}}));
  EXPECT_EQ(emitted[1].event, "open-shortcuts");
  // An empty Json() is delivered as null.
  EXPECT_TRUE(emitted[1].payload.is_null());
}

// ---------------------------------------------------------------------------------------------
// Events the platform delivers.

TEST_F(FakeHost, HandlersOfViewsAndWindowsAreCalledWithTheirHandles) {
  auto fresh = FakeBackend::create();
  host::App a = fresh->app();
  auto w = host::create_window(a, "main", "Obrinthal", {1280, 860});
  ASSERT_TRUE(w);
  std::vector<std::string> seen;
  auto b = host::new_view_builder("browser", std::string("start.html"));
  // The handler receives the view's own handle, the URL and the phase, and writes them into one
  // line of seen.
  host::set_view_page_load_handler(b, [&](const host::View& v, const host::Url& u, host::PageLoadPhase p) {
    seen.push_back(v.label() + " " + u.href() + (p == host::PageLoadPhase::Started ? " started" : " finished"));
  });
  // The decision depends only on the scheme: https is allowed, everything else is denied.
  host::set_view_new_window_handler(b, [](const host::Url& u, const host::WindowFeatures&) {
    return u.scheme() == "https" ? host::NewWindowDecision::Allow : host::NewWindowDecision::Deny;
  });
  ASSERT_TRUE(host::add_child_view(*w, std::move(b), {0, 44}, {1280, 816}));
  host::on_window_event(*w, [&](const host::Window& win, const host::WindowEvent& e) {
    seen.push_back(win.label() + " resized " + std::to_string(e.size.width));
  });

  auto page = base::parse_url("https://example.com/").value();
  // Events fire on the calling thread, and the handlers have run before seen is checked, with no
  // pump in between.
  fresh->fire_page_load("browser", page, host::PageLoadPhase::Finished);
  fresh->fire_window_event("main", host::WindowEvent{host::WindowEventKind::Resized, {1000, 700}, 1.0});
  EXPECT_EQ(seen, (std::vector<std::string>{"browser https://example.com/ finished", "main resized 1000"}));
  // request_new_window returns whatever the view's handler decides.
  EXPECT_EQ(fresh->request_new_window("browser", page), host::NewWindowDecision::Allow);
  EXPECT_EQ(fresh->request_new_window("browser", base::parse_url("data:text/plain,x").value()),
            host::NewWindowDecision::Deny);
  fresh->shutdown();
}

TEST_F(FakeHost, NativeScriptCompletesOnALaterPumpWithTheScriptedOutcome) {
  // A queued outcome for "panel" that succeeds, with this JSON text as its result.
  backend->queue_script_outcome("panel", host::ScriptOutcome{true, "", "\"sneaky\""});
  // The scripted failure takes the first script call and comes before the queued outcome.
  backend->fail_next("native_execute_script", "engine gone");
  std::vector<std::string> results;
  auto probe = [&](host::NativeView& native) {
    native.execute_script(
        "probe()", [&](const host::ScriptOutcome& o) { results.push_back(o.ok ? o.json_text : "error: " + o.error); });
  };
  ASSERT_TRUE(host::with_native_view(view("panel"), probe));
  ASSERT_TRUE(host::with_native_view(view("panel"), probe));
  ASSERT_TRUE(host::with_native_view(view("panel"), probe));
  EXPECT_TRUE(results.empty());  // the engine answers from the loop, never inside the call
  backend->pump_all();
  // First the failure, then the queued outcome; with the script used up, the third call succeeds
  // with "null".
  EXPECT_EQ(results, (std::vector<std::string>{"error: engine gone", "\"sneaky\"", "null"}));
  // All three script calls are logged, the failed one included.
  EXPECT_EQ(backend->ops_of({"native_execute_script"}).size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Hotkeys and updates.

TEST_F(FakeHost, HotkeysRegisterUntilRefusedAndUnregisterAll) {
  // A registration is refused by its text, the modifiers joined to the code, as hotkey_code_text
  // writes it.
  backend->refuse_hotkey("Alt+ArrowLeft", "not available");
  ASSERT_TRUE(host::register_hotkey(app, host::Hotkey{host::kCtrl | host::kShift, 53, "KeyX"}));
  base::Status refused = host::register_hotkey(app, host::Hotkey{host::kAlt, 113, "ArrowLeft"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error_text(), "not available");

  auto registered = backend->registered_hotkeys();
  ASSERT_EQ(registered.size(), 1u);
  // The refused hotkey was not registered; only the first is kept.
  EXPECT_EQ(host::fake::hotkey_code_text(registered[0]), "Ctrl+Shift+KeyX");
  // Hotkey operations have no view, so their label is empty.
  EXPECT_EQ(backend->ops_of({"register_hotkey"}),
            (std::vector<Op>{{"register_hotkey", "", "Ctrl+Shift+KeyX", ""},
                             {"register_hotkey", "", "Alt+ArrowLeft", "not available"}}));

  // From a background thread the registration waits for the main thread.
  std::atomic<bool> done{false};
  std::thread t([&] {
    EXPECT_TRUE(host::unregister_all_hotkeys(app));
    done = true;
  });
  // This thread pumps until the background call has finished; unregistering was queued and ran
  // during this pump.
  ASSERT_TRUE(backend->pump_until([&] { return done.load(); }));
  t.join();
  EXPECT_TRUE(backend->registered_hotkeys().empty());
}

TEST_F(FakeHost, UpdaterFollowsItsScriptAndRecordsCalls) {
  host::Release release;
  release.version = base::Version{1, 7, 0, {}, {}};
  release.url = "https://updates.example/pkg";
  // The scripted updater service belongs to the backend; scripts queued here are consumed by the
  // updater created below.
  auto& updates = backend->updates();
  updates.queue_check(std::optional<host::Release>(release));
  // Three pieces of 10, 20 and 30 bytes out of a stated total of 60, and "PKG" as the content
  // returned.
  updates.queue_download(host::fake::DownloadScript{{10, 20, 30}, 60, std::string("PKG")});
  updates.queue_install(base::Status(base::Error{"bad signature"}));

  auto updater = host::updater_from_state(app);
  ASSERT_TRUE(updater);
  // check returns a result holding an optional release, so both the call and the presence of an
  // update are checked.
  auto found = (*updater)->check();
  ASSERT_TRUE(found);
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->url, release.url);

  std::vector<std::pair<std::size_t, std::optional<uint64_t>>> pieces;
  auto bytes = (*updater)->download(
      **found, [&](std::size_t n, std::optional<uint64_t> total) { pieces.emplace_back(n, total); });
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "PKG");
  // Progress is reported once per scripted piece, each with the total.
  EXPECT_EQ(pieces, (std::vector<std::pair<std::size_t, std::optional<uint64_t>>>{{10, 60}, {20, 60}, {30, 60}}));

  base::Status installed = (*updater)->install(**found, *bytes);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error_text(), "bad signature");

  // Unscripted: no update found; a download says it was not scripted.
  auto none = (*updater)->check();
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE((*updater)->download(release, [](std::size_t, std::optional<uint64_t>) {}));

  // Each call is recorded with the release URL, and install also with the bytes it was given.
  EXPECT_EQ(updates.calls(), (std::vector<std::string>{"check", "download https://updates.example/pkg",
                                                       "install https://updates.example/pkg PKG", "check",
                                                       "download https://updates.example/pkg"}));
}

TEST_F(FakeHost, HeldUpdaterCallsWaitForRelease) {
  auto& updates = backend->updates();
  // While held, every updater call blocks until release.
  updates.hold();
  std::atomic<bool> returned{false};
  std::thread t([&] {
    auto updater = host::updater_from_state(app);
    (void)(*updater)->check();
    returned = true;
  });
  // Waits until the check has been recorded; that it has not returned shows it is blocked on the
  // hold.
  ASSERT_TRUE(updates.wait_for_calls(1));
  EXPECT_FALSE(returned.load());
  // Release lets the blocked check return, so join cannot hang.
  updates.release();
  t.join();
  EXPECT_TRUE(returned.load());
}

}  // namespace
