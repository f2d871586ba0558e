// The extensions menu below the toolbar: where it opens, what it is told to show, the guard against
// reopening it with the click that closed it, and its actions.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "stdout_capture.h"

namespace shelltest {
namespace {

using namespace std::chrono_literals;
using Colors = std::map<std::string, base::Json>;

// Builds the window and its views before each test. open_and_close leaves the menu just closed
// with the op log emptied, so later checks see only what follows.
class ExtensionsMenu : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    add_window_and_views();
  }
  std::vector<Op> menu_ops() const { return ops_of_view("extmenu"); }
  // Any show_view since the last take_ops counts as the menu opening again.
  bool shown_again() const { return !backend->ops_of({"show_view"}).empty(); }
  void open_and_close() {
    ASSERT_TRUE(shell::extensions_menu(app, {}));
    ASSERT_TRUE(shell::menu_action(app, "close"));
    backend->take_ops();
  }
};

// A window size in physical pixels, its scale factor, an optional window query made to fail, and
// the expected x,y position of the menu.
struct PlaceCase {
  host::PhysicalSize size;
  double scale;
  const char* failing;  // the window query that fails, or nullptr
  const char* position;
};

class MenuPlacement : public ExtensionsMenu, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(MenuPlacement, RightAlignedBelowTheToolbar) {
  const PlaceCase& c = GetParam();
  backend->set_window_inner_size("main", c.size);
  backend->set_window_scale("main", c.scale);
  if (c.failing) backend->fail_next(c.failing, "unreadable");
  obtest::StdoutCapture log;
  ASSERT_TRUE(shell::extensions_menu(app, {}));
  log.restore();
  // The menu is rendered first, then placed, shown and focused. The mode passed to obRender is the
  // current one, which is normal at start.
  EXPECT_EQ(menu_ops(), (std::vector<Op>{{"eval_in_view", "extmenu", "obRender(\"normal\", {})", ""},
                                         {"set_view_position", "extmenu", c.position, ""},
                                         {"show_view", "extmenu", "", ""},
                                         {"focus_view", "extmenu", "", ""}}));
  // The size it was given at setup is kept.
  EXPECT_TRUE(backend->ops_of({"set_view_size"}).empty());
  EXPECT_TRUE(shell::menu_shown.load());
  EXPECT_EQ(log.messages(), std::vector<std::string>{"extensions menu: shown (normal)"});
}

// x is the window width in logical pixels less 328, floored at 0, and y is always 40. For example,
// 1000 at scale 1.0 gives 672 and 300 gives 0. 1920 at 1.5 gives 1280 - 328 = 952, and 1000 at
// 1.25 gives 800 - 328 = 472. An unreadable size places the menu as for a width of 1280, and an
// unreadable scale counts as 1.0.
INSTANTIATE_TEST_SUITE_P(Shell, MenuPlacement,
                         ::testing::Values(PlaceCase{{1000, 700}, 1.0, nullptr, "672,40"},
                                           PlaceCase{{300, 700}, 1.0, nullptr, "0,40"},
                                           PlaceCase{{1920, 1290}, 1.5, nullptr, "952,40"},
                                           PlaceCase{{1000, 700}, 1.25, nullptr, "472,40"},
                                           PlaceCase{{1000, 700}, 1.0, "window_inner_size", "952,40"},
                                           PlaceCase{{1000, 700}, 2.0, "window_scale_factor", "672,40"}));

TEST_F(ExtensionsMenu, RendersTheModeAndOnlyTheStringColoursInKeyOrder) {
  shell::on_ext_mode_result(view("panel"), {true, "", "\"sneaky\""});
  // The number, null, true and the nested object are the values that must not reach the page.
  const Colors colors = {{"scheme", "dark"},
                         {"bg", "#1b1b1b"},
                         {"accent", "#29d58b"},
                         {"border", 3},
                         {"muted", nullptr},
                         {"hover", true},
                         {"field", base::Json::object({{"x", "#000"}})},
                         {"text", "a\"b</script>"}};
  // Drops the ops of the mode announcement so the first menu op is the render.
  backend->take_ops();
  ASSERT_TRUE(shell::extensions_menu(app, colors));
  ASSERT_FALSE(menu_ops().empty());
  // Only string colours are passed on, in key order. The quote inside the text value is escaped as
  // JSON, while </script> passes through unchanged.
  EXPECT_EQ(
      menu_ops().front(),
      (Op{"eval_in_view", "extmenu",
          R"(obRender("sneaky", {"accent":"#29d58b","bg":"#1b1b1b","scheme":"dark","text":"a\"b</script>"}))", ""}));
}

// Time passed since the menu was closed, and whether a click at that moment opens it.
struct GuardCase {
  std::chrono::milliseconds after_close;
  bool opens;
};

class MenuReopenGuard : public ExtensionsMenu, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(MenuReopenGuard, AClickJustAfterACloseIsIgnored) {
  open_and_close();
  clock.advance(GetParam().after_close);
  obtest::StdoutCapture log;
  ASSERT_TRUE(shell::extensions_menu(app, {{"bg", "#fff"}}));
  log.restore();
  if (GetParam().opens) {
    EXPECT_TRUE(shown_again());
    EXPECT_EQ(log.messages(), std::vector<std::string>{"extensions menu: shown (normal)"});
  } else {
    // An ignored click asks nothing of the back end.
    EXPECT_TRUE(backend->ops().empty());
    EXPECT_EQ(log.messages(), std::vector<std::string>{"extensions menu: click ignored (just closed)"});
  }
}

// Clicks are ignored for 300 ms after a close. At 299 ms the click is still inside that span, and
// 300 ms is the first moment a click opens the menu.
INSTANTIATE_TEST_SUITE_P(Shell, MenuReopenGuard,
                         ::testing::Values(GuardCase{0ms, false}, GuardCase{299ms, false}, GuardCase{300ms, true},
                                           GuardCase{10s, true}));

TEST_F(ExtensionsMenu, TheFirstClickAfterStartOpens) {
  ASSERT_TRUE(shell::extensions_menu(app, {}));
  EXPECT_TRUE(shown_again());
}

TEST_F(ExtensionsMenu, AClockSetBackIgnoresClicksUntilItPassesTheCloseAgain) {
  open_and_close();
  const base::WallTime closed = clock.unix_time_now();
  // Setting the wall clock 60 s before the close keeps clicks ignored until the clock again
  // reaches the close time plus 300 ms, so an earlier time does not lift the guard.
  clock.set_wall_time({closed.seconds - 60, closed.nanoseconds});
  ASSERT_TRUE(shell::extensions_menu(app, {}));
  EXPECT_FALSE(shown_again());
  // 60 s + 299 ms puts the clock 1 ms short of the close time plus 300 ms.
  clock.advance(60s + 299ms);
  ASSERT_TRUE(shell::extensions_menu(app, {}));
  EXPECT_FALSE(shown_again());
  clock.advance(1ms);
  ASSERT_TRUE(shell::extensions_menu(app, {}));
  EXPECT_TRUE(shown_again());
}

TEST_F(ExtensionsMenu, OnlyTheCloseOfAShownMenuIsRecorded) {
  open_and_close();
  clock.advance(200ms);
  // A second close (Escape, then the focus loss) hides again and records nothing.
  ASSERT_TRUE(shell::menu_action(app, "close"));
  EXPECT_EQ(menu_ops(), (std::vector<Op>{{"hide_view", "extmenu", "", ""}}));
  // This makes 300 ms since the first close, and the menu opens, so the second close did not move
  // the recorded close time.
  clock.advance(100ms);
  backend->take_ops();
  ASSERT_TRUE(shell::extensions_menu(app, {}));
  EXPECT_TRUE(shown_again());
}

// An action name, the panel state before it, and whether the action should toggle the panel.
struct ActionCase {
  const char* action;
  bool panel_was_open;
  bool toggles;
};

class MenuAction : public ExtensionsMenu, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(MenuAction, HidesTheMenuAndOpenTogglesThePanel) {
  const ActionCase& c = GetParam();
  ASSERT_TRUE(shell::extensions_menu(app, {}));
  shell::panel_open = c.panel_was_open;
  backend->take_ops();
  obtest::StdoutCapture log;
  // Every action, known or not, hides the menu first and logs its name.
  ASSERT_TRUE(shell::menu_action(app, c.action));
  log.restore();
  EXPECT_EQ(log.messages(), std::vector<std::string>{std::string("extensions menu: ") + c.action});
  EXPECT_EQ(backend->ops().front(), (Op{"hide_view", "extmenu", "", ""}));
  EXPECT_FALSE(shell::menu_shown.load());
  if (c.toggles) {
    EXPECT_EQ(shell::panel_open.load(), !c.panel_was_open);
    EXPECT_EQ(events(),
              std::vector<std::string>{std::string("toolbar panel-state ") + (c.panel_was_open ? "false" : "true")});
    // Let the slide that the toggle started settle into its clock.
    ASSERT_TRUE(backend->pump_until([&] { return clock.sleepers() >= 1; }));
  } else {
    EXPECT_EQ(shell::panel_open.load(), c.panel_was_open);
    EXPECT_EQ(backend->ops().size(), 1u);
  }
}

// Only the exact word open toggles the panel. Open, "open " with a trailing space and the empty
// name only hide the menu, as close does.
INSTANTIATE_TEST_SUITE_P(Shell, MenuAction,
                         ::testing::Values(ActionCase{"open", false, true}, ActionCase{"open", true, true},
                                           ActionCase{"Open", false, false}, ActionCase{"close", true, false},
                                           ActionCase{"open ", false, false}, ActionCase{"", false, false}));

TEST_F(ExtensionsMenu, FailuresOfTheMenuCommand) {
  // When rendering, placing or showing fails, menu_shown stays false and nothing is logged. A
  // focus failure comes after the menu is already shown and logged, so it leaves menu_shown true
  // and the line written.
  struct Case {
    const char* name;
    std::function<void(FakeBackend&)> arrange;
    const char* error;
    bool shown;       // menu_shown afterwards
    bool logs_shown;  // the "shown" line was written
  } cases[] = {
      {"menu missing", [](FakeBackend& b) { b.remove_view("extmenu"); }, "menu view missing", false, false},
      {"window missing", [](FakeBackend& b) { b.remove_window("main"); }, "main window missing", false, false},
      {"render fails", [](FakeBackend& b) { b.fail_next("eval_in_view", "script failed"); }, "script failed", false,
       false},
      {"placing fails", [](FakeBackend& b) { b.fail_next("set_view_position", "cannot move"); }, "cannot move", false,
       false},
      {"showing fails", [](FakeBackend& b) { b.fail_next("show_view", "cannot show"); }, "cannot show", false, false},
      {"focusing fails", [](FakeBackend& b) { b.fail_next("focus_view", "cannot focus"); }, "cannot focus", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh back end for each case, so each removal or fail_next touches only that case.
    backend = FakeBackend::create(app_context());
    app = backend->app();
    add_window_and_views();
    reset_shell_state();
    c.arrange(*backend);
    obtest::StdoutCapture log;
    auto shown = shell::extensions_menu(app, {});
    log.restore();
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error_text(), c.error);
    EXPECT_EQ(shell::menu_shown.load(), c.shown);
    EXPECT_EQ(log.messages(),
              c.logs_shown ? std::vector<std::string>{"extensions menu: shown (normal)"} : std::vector<std::string>{});
    // Shuts the per-case back end down before the next case replaces it.
    backend->shutdown();
  }
}

TEST_F(ExtensionsMenu, AMissingMenuFailsTheActionWithoutALogLine) {
  backend->remove_view("extmenu");
  obtest::StdoutCapture log;
  // The menu view is looked up before the action name is logged, so the failure leaves no log
  // line.
  auto done = shell::menu_action(app, "close");
  log.restore();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error_text(), "menu view missing");
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ExtensionsMenu, AFailedHideKeepsTheCloseTimeAndLeavesThePanelAlone) {
  ASSERT_TRUE(shell::extensions_menu(app, {}));
  backend->fail_next("hide_view", "cannot hide");
  // The hide fails, so the open never reaches the panel: the panel stays closed and no event is
  // sent.
  auto done = shell::menu_action(app, "open");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error_text(), "cannot hide");
  EXPECT_FALSE(shell::panel_open.load());
  EXPECT_TRUE(backend->emitted().empty());
  backend->take_ops();
  // Without the clock moving, the next click shows nothing, just as it would straight after a
  // close.
  ASSERT_TRUE(shell::extensions_menu(app, {}));
  EXPECT_FALSE(shown_again());
}

TEST_F(ExtensionsMenu, OpenWithoutAPanelFailsAfterHidingTheMenu) {
  backend->remove_view("panel");
  // The menu is hidden before the panel is looked up, so it ends hidden even though open fails.
  auto done = shell::menu_action(app, "open");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error_text(), "panel view missing");
  EXPECT_FALSE(backend->view("extmenu")->visible);
}

}  // namespace
}  // namespace shelltest
