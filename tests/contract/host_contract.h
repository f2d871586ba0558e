#pragma once
// The host contract that the application relies on, run over every host: the fake that the unit
// tests use and the real one on GTK. A fake that drifts from the real host would let unit tests
// pass on false grounds; here both must give the same answers.
//
// Each host comes as a test fixture of its own (the adapter) that the suite derives from. It offers:
//   void start_host(host::GrantTable grants, host::CommandHandler handler)
//       a host with these grants and this command handler, the own page "/index.html" and the
//       window `main` of 640 x 480 logical pixels; the test's thread is the main thread
//   host::App app()
//   bool pump_until(const std::function<bool()>& done)   runs the main loop until `done` holds
//   void wait_for_post()     waits until work from another thread waits for the main loop
//   void end_loop()          the main loop ends, as when the program quits
//   bool show(const std::string& label, const std::string& address)
//       adds a view to `main` showing `address` and waits until the page is there
//   std::string web_page()   the address of an ordinary web page that show() can load
//   host::Json invoke(const std::string& label, const std::string& command, const host::Json& args)
//       a call as the page shown in the view makes it: {"ok": value} or {"err": text}
//   void page_navigates(const std::string& label, hostcontract::PageNavigation how, const std::string& to)
//       the page shown in the view sets a navigation to `to` going, as `how` says, without waiting
//
// A host's file instantiates the suite:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Fake, HostContract, ::testing::Types<FakeHost>);

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/host.h"
#include "support/stdout_capture.h"

namespace hostcontract {

inline constexpr const char* kEnded = "the main loop has ended";

// How a page sets a navigation going.
enum class PageNavigation {
  Link,           // a link followed
  Script,         // a script setting `location`
  Form,           // a form sent
  NewWindowLink,  // a link that opens a new window
};

template <class Host>
class HostContract : public Host {
 protected:
  // A handler that answers `echo` with its argument `value` and knows no other command.
  void start(host::GrantTable grants = {}) {
    this->start_host(std::move(grants), [this](host::Call& call) {
      {
        std::lock_guard lock(handled_mutex_);
        handled_.push_back(call.view_label + " " + call.command);
      }
      if (call.command != "echo") return false;
      host::resolve_command(call, call.args.contains("value") ? call.args["value"] : host::Json());
      return true;
    });
  }

  host::Window main_window() { return host::Window(this->app(), "main"); }

  std::vector<std::string> handled() {
    std::lock_guard lock(handled_mutex_);
    return handled_;
  }

 private:
  std::mutex handled_mutex_;
  std::vector<std::string> handled_;
};

TYPED_TEST_SUITE_P(HostContract);

// One first-in, first-out queue: what other threads post runs on the main thread in the order it
// was posted, across threads as well as within each.
TYPED_TEST_P(HostContract, PostsRunOnTheMainThreadInTheOrderTheyWerePosted) {
  this->start();
  constexpr int kThreads = 8, kEach = 500;
  const std::thread::id main_thread = std::this_thread::get_id();
  std::mutex ticket_mutex;
  int next_ticket = 0;
  std::vector<int> ran;  // touched on the main thread only
  std::atomic<int> off_main{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        // The ticket is drawn and the work posted under one lock, so tickets follow post order.
        std::lock_guard lock(ticket_mutex);
        const int ticket = next_ticket++;
        auto posted = host::run_on_main_thread(this->app(), [&, ticket] {
          if (std::this_thread::get_id() != main_thread) ++off_main;
          ran.push_back(ticket);
        });
        if (!posted) ++failed;
      }
    });
  }
  ASSERT_TRUE(this->pump_until([&] { return ran.size() == std::size_t{kThreads * kEach}; }));
  for (auto& s : senders) s.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(off_main, 0);
  std::vector<int> expected(kThreads * kEach);
  for (int i = 0; i < kThreads * kEach; ++i) expected[i] = i;
  EXPECT_EQ(ran, expected);
}

TYPED_TEST_P(HostContract, AQueryFromAnotherThreadWaitsForTheMainThreadsAnswer) {
  this->start();
  auto page = host::add_child_view(this->main_window(), host::new_view_builder("page", "index.html"), {}, {100, 100});
  ASSERT_TRUE(page.ok()) << page.error_text();
  const host::Url target = base::parse_url("obrinthal://app/next.html").value();
  struct Answers {
    base::Result<host::Url> address;
    base::Result<host::PhysicalSize> size;
    base::Result<double> scale;
    base::Result<bool> focused;
  };
  auto asked = std::async(std::launch::async, [&] {
    // Queued behind the request, so the answer already reflects it.
    (void)host::navigate_view(*page, target);
    return Answers{host::view_url(*page), host::window_inner_size(this->main_window()),
                   host::window_scale_factor(this->main_window()), host::window_is_focused(this->main_window())};
  });
  ASSERT_TRUE(this->pump_until([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  Answers answers = asked.get();
  ASSERT_TRUE(answers.address.ok()) << answers.address.error_text();
  EXPECT_EQ(answers.address->href(), target.href());
  ASSERT_TRUE(answers.size.ok()) << answers.size.error_text();
  EXPECT_EQ(answers.size->width, 640u);
  EXPECT_EQ(answers.size->height, 480u);
  ASSERT_TRUE(answers.scale.ok()) << answers.scale.error_text();
  EXPECT_EQ(*answers.scale, 1.0);
  EXPECT_TRUE(answers.focused.ok()) << answers.focused.error_text();
}

TYPED_TEST_P(HostContract, OnTheMainThreadWorkAndQueriesRunAtOnce) {
  this->start();
  bool ran = false;
  ASSERT_TRUE(host::run_on_main_thread(this->app(), [&] {
                // A query inside main-thread work answers inline instead of waiting on itself.
                ran = host::window_inner_size(this->main_window()).ok() &&
                      host::window_is_focused(this->main_window()).ok();
              }).ok());
  EXPECT_TRUE(ran);
  // No pump: the answer is there at once.
  auto size = host::window_inner_size(this->main_window());
  ASSERT_TRUE(size.ok()) << size.error_text();
  EXPECT_EQ(size->width, 640u);
}

TYPED_TEST_P(HostContract, OnceTheLoopHasEndedPostsFailAndAWaitingQueryReturns) {
  this->start();
  auto panel = host::add_child_view(this->main_window(), host::new_view_builder("panel", "index.html"), {}, {10, 10});
  ASSERT_TRUE(panel.ok()) << panel.error_text();
  // The main thread does not pump while the query waits; ending the loop answers it.
  auto asked = std::async(std::launch::async, [&] { return host::window_inner_size(this->main_window()); });
  this->wait_for_post();
  this->end_loop();
  auto answer = asked.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), kEnded);

  auto later = std::async(std::launch::async, [&] {
    return std::make_pair(host::run_on_main_thread(this->app(), [] {}),
                          host::window_scale_factor(this->main_window()).ok());
  });
  auto [posted, queried] = later.get();
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error_text(), kEnded);
  EXPECT_FALSE(queried);
  EXPECT_FALSE(host::show_view(*panel).ok());
}

// A handle only names a label: an operation on a view or window that is not there fails alone.
TYPED_TEST_P(HostContract, AMissingViewOrWindowIsAnErrorOfThatOneOperation) {
  this->start();
  auto shown = host::add_child_view(this->main_window(), host::new_view_builder("panel", "index.html"), {}, {10, 10});
  ASSERT_TRUE(shown.ok()) << shown.error_text();
  EXPECT_FALSE(host::lookup_view(this->app(), "extmenu"));
  EXPECT_FALSE(host::lookup_window(this->app(), "other"));
  ASSERT_TRUE(host::lookup_view(this->app(), "panel"));

  const host::View ghost(this->app(), "extmenu");
  const host::Url address = base::parse_url("https://a.example/").value();
  for (const base::Status& s :
       {host::show_view(ghost), host::hide_view(ghost), host::navigate_view(ghost, address),
        host::eval_in_view(ghost, "1"), host::set_view_size(ghost, {1, 1}), host::set_view_position(ghost, {1, 1}),
        host::reload_view(ghost), host::step_view_history(ghost, host::HistoryStep::Back)}) {
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error_text(), "view extmenu not found");
  }
  auto holder = host::view_window(ghost);
  ASSERT_FALSE(holder.ok());
  EXPECT_EQ(holder.error_text(), "view extmenu not found");

  // A label names one view and one window: a second of either is refused.
  auto twice = host::add_child_view(this->main_window(), host::new_view_builder("panel", "index.html"), {}, {10, 10});
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error_text(), "view panel already exists");
  auto window_twice = host::create_window(this->app(), "main", "again", {100, 100});
  ASSERT_FALSE(window_twice.ok());
  EXPECT_EQ(window_twice.error_text(), "window main already exists");

  // Asked from another thread, the main thread's answer is the same error.
  const host::Window other(this->app(), "other");
  auto asked = std::async(std::launch::async, [&] {
    return std::make_pair(host::view_url(ghost).error_text(), host::window_inner_size(other).error_text());
  });
  ASSERT_TRUE(this->pump_until([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(asked.get(), std::make_pair(std::string("view extmenu not found"), std::string("window other not found")));

  // The view that is there is untouched by the failures.
  EXPECT_TRUE(host::hide_view(*shown).ok());
  EXPECT_TRUE(host::show_view(*shown).ok());
}

// A call is judged by the view it came from and the address that view shows: only an own page
// (the own origin exactly: scheme, host and no port) in a view that holds the command's grant
// reaches the handler.
TYPED_TEST_P(HostContract, OnlyAGrantedViewShowingAnOwnPageReachesTheHandler) {
  auto granted = [](std::vector<std::string> views) {
    return std::vector<host::CommandGrant>{host::CommandGrant{true, {}, std::move(views)}};
  };
  host::GrantTable grants;
  grants["echo"] = granted({"toolbar", "browser", "shortcuts"});
  grants["unknown"] = granted({"toolbar"});
  for (auto command : {host::kEventListen, host::kEventUnlisten, host::kEventEmitTo})
    grants[std::string(command)] = granted({"toolbar"});
  this->start(std::move(grants));
  ASSERT_TRUE(this->show("toolbar", "obrinthal://app/index.html"));
  ASSERT_TRUE(this->show("extmenu", "obrinthal://app/index.html"));
  ASSERT_TRUE(this->show("browser", this->web_page()));
  ASSERT_TRUE(this->show("shortcuts", "obrinthal://app:8080/index.html"));

  struct Case {
    const char* view;
    const char* command;
    host::Json settled;
  };
  const Case cases[] = {
      {"toolbar", "echo", {{"ok", {{"n", 42}}}}},
      // Granted, yet the handler does not know it.
      {"toolbar", "unknown", {{"err", "command unknown not found"}}},
      {"toolbar", "open_update", {{"err", "command open_update not allowed for view toolbar"}}},
      // The own page, in a view that no grant names.
      {"extmenu", "echo", {{"err", "command echo not allowed for view extmenu"}}},
      // The grant's view, showing a web page.
      {"browser", "echo", {{"err", "command echo not allowed for view browser"}}},
      // The grant's view, showing the own scheme and host on another port: another origin.
      {"shortcuts", "echo", {{"err", "command echo not allowed for view shortcuts"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(this->invoke(c.view, c.command, {{"value", {{"n", 42}}}}), c.settled) << c.view << " " << c.command;
  }

  // The event commands are the host's own: answered by it, never seen by the handler.
  const host::Json listened = this->invoke("toolbar", std::string(host::kEventListen), {{"event", "e"}});
  ASSERT_TRUE(listened.contains("ok")) << listened.dump();
  EXPECT_TRUE(listened["ok"].is_number_unsigned()) << listened.dump();
  const struct {
    std::string_view command;
    host::Json args;
    host::Json settled;
  } events[] = {
      {host::kEventUnlisten, {{"event", "e"}, {"id", listened.value("ok", host::Json())}}, {{"ok", nullptr}}},
      {host::kEventUnlisten,
       {{"event", "e"}, {"id", "one"}},
       {{"err", "invalid id for host:unlisten: not a listener id"}}},
      {host::kEventEmitTo, {{"event", "e"}, {"label", "extmenu"}}, {{"ok", nullptr}}},
      {host::kEventEmitTo, {{"event", "e"}, {"label", "nowhere"}}, {{"err", "view nowhere not found"}}},
  };
  for (const auto& e : events) {
    EXPECT_EQ(this->invoke("toolbar", std::string(e.command), e.args), e.settled) << e.command << " " << e.args.dump();
  }
  EXPECT_EQ(this->handled(), (std::vector<std::string>{"toolbar echo", "toolbar unknown"}));
}

// A view made for own pages keeps to them; the browser area goes where a browser goes, except from a
// web page to an own address. Each refusal is logged once, and the view keeps its page.
TYPED_TEST_P(HostContract, APageLeadsItsViewOnlyWhereTheViewWasMadeToGo) {
  this->start();
  const std::string own = "obrinthal://app/index.html";
  const std::string web = this->web_page();
  ASSERT_TRUE(this->show("toolbar", own));
  ASSERT_TRUE(this->show("browser", web));
  const std::string elsewhere = web + "?elsewhere";

  struct Case {
    const char* view;
    PageNavigation how;
    std::string to;
    bool allowed;
  };
  const Case cases[] = {
      {"toolbar", PageNavigation::Link, elsewhere, false},
      {"toolbar", PageNavigation::Script, elsewhere, false},
      {"toolbar", PageNavigation::Form, elsewhere, false},
      {"toolbar", PageNavigation::Script, "obrinthal://app:8080/index.html", false},
      {"browser", PageNavigation::Link, own, false},
      {"browser", PageNavigation::Script, "obrinthal://app/start.html", false},
      {"browser", PageNavigation::Form, own, false},
      {"browser", PageNavigation::NewWindowLink, own, false},
      {"toolbar", PageNavigation::Link, own + "?again", true},
      {"browser", PageNavigation::Script, elsewhere, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.view) + " to " + c.to);
    const host::View view(this->app(), c.view);
    const std::string before = host::view_url(view).value().href();
    const std::string refusal = std::string("view ") + c.view + ": navigation to " + c.to + " refused";
    obtest::StdoutCapture capture;
    auto refusals = [&] {
      const auto lines = capture.messages();
      return std::count(lines.begin(), lines.end(), refusal);
    };
    auto shown = [&] {
      auto address = host::view_url(view);
      return address ? address->href() : std::string();
    };
    this->page_navigates(c.view, c.how, c.to);
    if (c.allowed) {
      ASSERT_TRUE(this->pump_until([&] { return shown() == c.to; }));
    } else {
      ASSERT_TRUE(this->pump_until([&] { return refusals() > 0 || this->page_settled(c.view); }));
    }
    capture.restore();
    // A web page's way to an own address the engine may close itself, before the host is asked; the
    // host's refusal of what it is asked is logged once.
    const bool engine_may_refuse = std::string(c.view) == "browser" && c.to.starts_with("obrinthal:");
    if (c.allowed) {
      EXPECT_EQ(refusals(), 0);
    } else if (engine_may_refuse) {
      EXPECT_LE(refusals(), 1);
    } else {
      EXPECT_EQ(refusals(), 1);
    }
    EXPECT_EQ(shown(), c.allowed ? c.to : before);
  }
}

REGISTER_TYPED_TEST_SUITE_P(HostContract, PostsRunOnTheMainThreadInTheOrderTheyWerePosted,
                            AQueryFromAnotherThreadWaitsForTheMainThreadsAnswer, OnTheMainThreadWorkAndQueriesRunAtOnce,
                            OnceTheLoopHasEndedPostsFailAndAWaitingQueryReturns,
                            AMissingViewOrWindowIsAnErrorOfThatOneOperation,
                            OnlyAGrantedViewShowingAnOwnPageReachesTheHandler,
                            APageLeadsItsViewOnlyWhereTheViewWasMadeToGo);

}  // namespace hostcontract
