// Opening and closing the side panel: the toggle, the slide on the fake clock, and the end of a
// closing slide racing a toggle that reopens the panel.

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "shell_fixture.h"

namespace shelltest {
namespace {

using namespace std::chrono_literals;

constexpr double kWidth = 1280, kPanel = 380;

std::vector<double> panel_xs(const std::vector<Op>& ops) {
  std::vector<double> xs;
  for (const Op& op : ops)
    if (op.kind == "set_view_position" && op.label == "panel") xs.push_back(std::stod(op.args));
  return xs;
}

std::vector<std::string> browser_sizes(const std::vector<Op>& ops) {
  std::vector<std::string> sizes;
  for (const Op& op : ops)
    if (op.kind == "set_view_size" && op.label == "browser") sizes.push_back(op.args);
  return sizes;
}

std::size_t count(const std::vector<Op>& ops, const std::string& kind, const std::string& label) {
  std::size_t n = 0;
  for (const Op& op : ops) n += op.kind == kind && op.label == label;
  return n;
}

// The eased progress of a slide from `start` to `target` lasting `duration` ms, `elapsed` ms in.
double eased(double start, double target, double duration, double elapsed) {
  const double f = std::min(elapsed / duration, 1.0);
  return start + (target - start) * (1.0 - std::pow(1.0 - f, 4));
}

// How long an opening slide from closed runs until its progress is `p`.
std::chrono::nanoseconds time_to_reach(double p) {
  return std::chrono::nanoseconds(std::llround(260e6 * (1.0 - std::pow(1.0 - p, 0.25))));
}

class PanelSlide : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    add_window_and_views();
  }

  // Serves the slide threads' requests until `n` of them sleep in the fake clock.
  void settle_asleep(std::size_t n) {
    ASSERT_TRUE(backend->pump_until([&] { return clock.sleepers() >= n; })) << n << " slides asleep";
    backend->pump_all();
  }
  // Serves them until `done` holds.
  void settle_until(const std::function<bool()>& done) {
    ASSERT_TRUE(backend->pump_until(done));
    backend->pump_all();
  }
  bool narrowed() const {
    auto sizes = browser_sizes(backend->ops());
    return !sizes.empty() && sizes.back() == "900,816";
  }
  // The last step of an opening slide is laid out in full: the browser area narrowed, and the panel
  // placed and sized after it. Waiting for the narrowing alone could stop between the two, with the
  // panel's last position still to come from the slide's thread.
  bool slid_in() const {
    const std::vector<Op> ops = backend->ops();
    return narrowed() && ops.back().kind == "set_view_size" && ops.back().label == "panel";
  }
  bool hidden() const { return count(backend->ops(), "hide_view", "panel") > 0; }

  // Opens the panel from closed and lets the slide run until the progress is about `p` (1.0: to the
  // end). A partial slide is left asleep.
  void open_to(double p) {
    ASSERT_TRUE(shell::set_panel_open(app, true));
    settle_asleep(1);
    if (p >= 1.0) {
      clock.advance(260ms);
      settle_until([&] { return slid_in(); });
    } else {
      clock.advance(time_to_reach(p));
      settle_asleep(1);
    }
    ASSERT_NEAR(shell::panel_progress(), p, 1e-6);
  }
  // Brings the panel to about `p` with its slide left asleep: part of the way in, or, for a point
  // that an opening slide passes within its first 8 ms, fully in and part of the way out again.
  void slide_to(double p) {
    if (time_to_reach(p) >= 8ms) return open_to(p);
    open_to(1.0);
    ASSERT_TRUE(shell::set_panel_open(app, false));
    settle_asleep(1);
    clock.advance(std::chrono::nanoseconds(std::llround(260e6 * (1.0 - std::pow(p, 0.25)))));
    settle_asleep(1);
    ASSERT_NEAR(shell::panel_progress(), p, 1e-6);
  }
};

TEST_F(PanelSlide, OpenFromClosedShowsThePanelAndSlidesItInOver260Ms) {
  auto opened = shell::set_panel_open(app, true);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(*opened);
  // At once: shown where it lies (beyond the right edge), laid out, announced.
  EXPECT_EQ(backend->take_ops(), (std::vector<Op>{{"show_view", "panel", "", ""},
                                                  {"window_inner_size", "main", "", ""},
                                                  {"window_scale_factor", "main", "", ""},
                                                  {"set_view_position", "toolbar", "0,0", ""},
                                                  {"set_view_size", "toolbar", "1280,44", ""},
                                                  {"set_view_position", "browser", "0,44", ""},
                                                  {"set_view_size", "browser", "1280,816", ""},
                                                  {"set_view_position", "panel", "1280,44", ""},
                                                  {"set_view_size", "panel", "380,816", ""},
                                                  {"emit_to_view", "toolbar", "panel-state true", ""}}));

  // The first step runs at once; then one step after every 8 ms of fake time.
  settle_asleep(1);
  int advances = 0;
  while (!slid_in()) {
    ASSERT_LT(advances, 100);
    clock.advance(8ms);
    ++advances;
    settle_until([&] { return clock.sleepers() >= 1 || slid_in(); });
  }
  // The first step at or past 260 ms is the one at 264 ms.
  EXPECT_EQ(advances, 33);

  std::vector<double> expected_xs;
  for (int k = 0; k <= advances; ++k) expected_xs.push_back(kWidth - eased(0, 1, 260, 8.0 * k) * kPanel);
  const std::vector<double> xs = panel_xs(backend->ops());
  ASSERT_EQ(xs.size(), expected_xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_DOUBLE_EQ(xs[i], expected_xs[i]) << "step " << i;
  EXPECT_EQ(xs.back(), 900);

  // The browser area keeps its full width until the last step.
  std::vector<std::string> expected_sizes(static_cast<std::size_t>(advances), "1280,816");
  expected_sizes.push_back("900,816");
  EXPECT_EQ(browser_sizes(backend->ops()), expected_sizes);

  EXPECT_EQ(shell::panel_progress(), 1.0);
  EXPECT_TRUE(backend->view("panel")->visible);
  EXPECT_FALSE(hidden());
}

struct CloseCase {
  double from;      // the progress when the close is asked for
  double duration;  // ms
};

class PanelClose : public PanelSlide, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(PanelClose, SlidesOutOverTheDistanceTimes260MsAtLeast65AndHidesAtTheEnd) {
  const CloseCase c = GetParam();
  slide_to(c.from);
  const bool partial = c.from < 1.0;
  backend->take_ops();

  ASSERT_TRUE(shell::set_panel_open(app, false));
  // The browser area gets its full width at once; the panel then slides out over it.
  const auto at_once = backend->ops();
  EXPECT_EQ(browser_sizes(at_once), std::vector<std::string>{"1280,816"});
  EXPECT_EQ(count(at_once, "emit_to_view", "toolbar"), 1u);
  EXPECT_EQ(at_once.back(), (Op{"emit_to_view", "toolbar", "panel-state false", ""}));
  EXPECT_EQ(count(at_once, "show_view", "panel"), 0u);

  // A partial opening slide is still asleep beside the closing one.
  settle_asleep(partial ? 2 : 1);
  const double start = shell::panel_progress();

  // 7 ms before the end it is still moving, on the eased curve of its duration.
  clock.advance(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double, std::milli>(c.duration - 7)));
  settle_asleep(1);
  const double expected = eased(start, 0.0, c.duration, c.duration - 7);
  EXPECT_NEAR(shell::panel_progress(), expected, expected * 1e-3);
  EXPECT_FALSE(hidden());
  EXPECT_TRUE(backend->view("panel")->visible);

  // The next step is past the end: the panel is out and hidden.
  clock.advance(8ms);
  settle_until([&] { return hidden(); });
  EXPECT_EQ(shell::panel_progress(), 0.0);
  EXPECT_FALSE(backend->view("panel")->visible);
  EXPECT_EQ(panel_xs(backend->ops()).back(), kWidth);
  EXPECT_EQ(count(backend->ops(), "hide_view", "panel"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Shell, PanelClose,
                         ::testing::Values(CloseCase{1.0, 260}, CloseCase{0.4, 104}, CloseCase{0.1, 65}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                           return "From" + std::to_string(static_cast<int>(info.param.from * 100)) + "Percent";
                         });

TEST_F(PanelSlide, OpenWhileFullyOpenShowsAnnouncesAndKeepsTheProgressAtOne) {
  open_to(1.0);
  backend->take_ops();
  ASSERT_TRUE(shell::set_panel_open(app, true));
  EXPECT_EQ(count(backend->ops(), "show_view", "panel"), 1u);
  EXPECT_EQ(events(), std::vector<std::string>{"toolbar panel-state true"});
  settle_asleep(1);
  clock.advance(58ms);
  settle_asleep(1);
  EXPECT_EQ(shell::panel_progress(), 1.0);
  for (const std::string& size : browser_sizes(backend->ops())) EXPECT_EQ(size, "900,816");
  for (double x : panel_xs(backend->ops())) EXPECT_EQ(x, 900);
}

// A toggle during a slide: the older slide ends at its next step without a step of its own and
// without hiding the panel; the newer one starts from where the panel stands.
TEST_F(PanelSlide, ReopeningDuringACloseStopsTheCloseWithoutHiding) {
  open_to(1.0);
  ASSERT_TRUE(shell::set_panel_open(app, false));
  settle_asleep(1);
  clock.advance(100ms);
  settle_asleep(1);
  const double between = shell::panel_progress();
  ASSERT_GT(between, 0.0);
  ASSERT_LT(between, 1.0);

  ASSERT_TRUE(shell::set_panel_open(app, true));
  settle_asleep(2);
  // The new slide starts where the close left the panel.
  EXPECT_DOUBLE_EQ(panel_xs(backend->ops()).back(), kWidth - between * kPanel);
  backend->take_ops();
  clock.advance(8ms);
  settle_asleep(1);
  // Only one of the two woken slides laid out.
  EXPECT_EQ(count(backend->ops(), "set_view_position", "panel"), 1u);

  for (int i = 0; i < 100 && !slid_in(); ++i) {
    clock.advance(8ms);
    settle_until([&] { return clock.sleepers() >= 1 || slid_in(); });
  }
  ASSERT_TRUE(narrowed());
  EXPECT_EQ(shell::panel_progress(), 1.0);
  EXPECT_FALSE(hidden());
  EXPECT_TRUE(backend->view("panel")->visible);
}

TEST_F(PanelSlide, TwoClosesInARowHideThePanelOnce) {
  open_to(1.0);
  ASSERT_TRUE(shell::set_panel_open(app, false));
  settle_asleep(1);
  clock.advance(100ms);
  settle_asleep(1);
  ASSERT_TRUE(shell::set_panel_open(app, false));
  settle_asleep(2);
  clock.advance(300ms);
  settle_until([&] { return hidden(); });
  EXPECT_EQ(shell::panel_progress(), 0.0);
  EXPECT_EQ(count(backend->ops(), "hide_view", "panel"), 1u);
  EXPECT_FALSE(backend->view("panel")->visible);
}

// A closing slide has taken its last step and its hide waits in the main thread's queue when the
// panel is opened again: the hide must not take the reopened panel away.
TEST_F(PanelSlide, TheEndOfACloseDoesNotHideAPanelReopenedBeforeTheHideRuns) {
  open_to(1.0);
  ASSERT_TRUE(shell::set_panel_open(app, false));
  settle_asleep(1);
  ASSERT_EQ(backend->queued(), 0u);
  const std::size_t scale_reads = backend->ops_of({"window_scale_factor"}).size();

  // The last step: serve its two window queries one task at a time...
  clock.advance(260ms);
  while (backend->ops_of({"window_scale_factor"}).size() == scale_reads) {
    ASSERT_TRUE(backend->wait_for_posts(1));
    backend->pump_one();
  }
  // ...then its six view requests, and whatever it sends after them stays queued.
  ASSERT_TRUE(backend->wait_for_posts(7));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(backend->pump_one());
  EXPECT_EQ(shell::panel_progress(), 0.0);
  EXPECT_FALSE(hidden());

  ASSERT_TRUE(shell::set_panel_open(app, true));
  EXPECT_TRUE(backend->view("panel")->visible);
  settle_asleep(1);
  EXPECT_FALSE(hidden());
  EXPECT_TRUE(backend->view("panel")->visible);
}

struct ToggleFailure {
  const char* name;
  std::function<void(FakeBackend&)> arrange;
  const char* error;
};

class PanelToggleFailure : public PanelSlide, public ::testing::WithParamInterface<ToggleFailure> {};

// A failing toggle has already changed the requested state and the counter, and produces no
// layout, no event and no slide.
TEST_P(PanelToggleFailure, LeavesTheStateChangedAndDoesNothingElse) {
  GetParam().arrange(*backend);
  backend->take_ops();
  const uint64_t toggles = shell::panel_generation.load();
  auto opened = shell::set_panel_open(app, true);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error_text(), GetParam().error);
  EXPECT_TRUE(shell::panel_open.load());
  EXPECT_EQ(shell::panel_generation.load(), toggles + 1);
  EXPECT_TRUE(backend->ops_of({"window_inner_size", "emit_to_view"}).empty());
  EXPECT_FALSE(backend->wait_for_posts(1, 50ms));
  EXPECT_EQ(clock.sleepers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, PanelToggleFailure,
    ::testing::Values(
        ToggleFailure{"PanelMissing", [](FakeBackend& b) { b.remove_view("panel"); }, "panel view missing"},
        ToggleFailure{"WindowMissing", [](FakeBackend& b) { b.remove_window("main"); }, "main window missing"},
        ToggleFailure{"ShowFails", [](FakeBackend& b) { b.fail_next("show_view", "cannot show"); }, "cannot show"}),
    [](const ::testing::TestParamInfo<ToggleFailure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shelltest
