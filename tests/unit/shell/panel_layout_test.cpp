// The layout of the toolbar, the browser area and the side panel from the window's size and scale.

#include <string>
#include <vector>

#include "shell_fixture.h"

namespace shelltest {
namespace {

// One parametrised layout run: the window's physical size and scale, which views exist, at most
// one operation that fails once, and the exact sequence of back-end operations expected
// afterwards.
struct LayoutCase {
  const char* name;
  host::PhysicalSize size;
  double scale;
  std::vector<std::string> views;
  const char* failing;  // the kind of operation that fails once, or nullptr
  std::vector<Op> expected;
};

// The two window reads that layout_views makes before it places any view, size first. Every case
// whose size read succeeds begins with them.
std::vector<Op> queries() { return {{"window_inner_size", "main", "", ""}, {"window_scale_factor", "main", "", ""}}; }

// Puts the two window queries in front of the given view requests, because the test compares the
// whole operation log as one ordered sequence.
std::vector<Op> with_queries(std::vector<Op> requests) {
  std::vector<Op> all = queries();
  all.insert(all.end(), requests.begin(), requests.end());
  return all;
}

// Combines the fixture's fake back end and window with a gtest parameter, so each LayoutCase runs
// against a fresh window and set of views.
class Layout : public ShellTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, PlacesTheThreeViews) {
  const LayoutCase& c = GetParam();
  add_main_window(c.size, c.scale);
  add_views(c.views);
  // fail_next makes only the next operation of that kind fail. The expected log records the
  // failure with "refused" in its last field.
  if (c.failing) backend->fail_next(c.failing, "refused");

  // A single layout pass. Its effects show only in the back end's operation log.
  shell::layout_views(main_window());

  EXPECT_EQ(backend->ops(), c.expected);
}

// All five view labels. The extensions menu and the shortcut editor never appear in an expected
// operation, so the layout does not touch them.
const std::vector<std::string> kAll = {"toolbar", "browser", "panel", "extmenu", "shortcuts"};

// Worked numbers: the toolbar is 44 tall. At 1280x860 the browser area is 860-44=816 and the panel
// is min(0.6*1280=768, 380)=380. At a width of 500 the panel is 0.6*500=300. At 1920x1290 with
// scale 1.5 the layout uses 1280x860. A height of 30 would give -14, which clamps to 0. If the
// scale cannot be read, it counts as 1, so 1290-44=1246. If the size cannot be read, only that
// failed query is logged.
INSTANTIATE_TEST_SUITE_P(Shell, Layout,
                         ::testing::Values(
                             // The order of the six requests: toolbar, browser, panel; position before size. The panel
                             // is 0.6 of the width, capped at 380, and lies just beyond the right edge while closed.
                             LayoutCase{"Wide",
                                        {1280, 860},
                                        1.0,
                                        kAll,
                                        nullptr,
                                        with_queries({{"set_view_position", "toolbar", "0,0", ""},
                                                      {"set_view_size", "toolbar", "1280,44", ""},
                                                      {"set_view_position", "browser", "0,44", ""},
                                                      {"set_view_size", "browser", "1280,816", ""},
                                                      {"set_view_position", "panel", "1280,44", ""},
                                                      {"set_view_size", "panel", "380,816", ""}})},
                             LayoutCase{"NarrowPanelIsSixTenths",
                                        {500, 400},
                                        1.0,
                                        kAll,
                                        nullptr,
                                        with_queries({{"set_view_position", "toolbar", "0,0", ""},
                                                      {"set_view_size", "toolbar", "500,44", ""},
                                                      {"set_view_position", "browser", "0,44", ""},
                                                      {"set_view_size", "browser", "500,356", ""},
                                                      {"set_view_position", "panel", "500,44", ""},
                                                      {"set_view_size", "panel", "300,356", ""}})},
                             LayoutCase{"ScaledPhysicalSizeBecomesLogical",
                                        {1920, 1290},
                                        1.5,
                                        kAll,
                                        nullptr,
                                        with_queries({{"set_view_position", "toolbar", "0,0", ""},
                                                      {"set_view_size", "toolbar", "1280,44", ""},
                                                      {"set_view_position", "browser", "0,44", ""},
                                                      {"set_view_size", "browser", "1280,816", ""},
                                                      {"set_view_position", "panel", "1280,44", ""},
                                                      {"set_view_size", "panel", "380,816", ""}})},
                             LayoutCase{"ShorterThanTheToolbarGivesHeightZero",
                                        {800, 30},
                                        1.0,
                                        kAll,
                                        nullptr,
                                        with_queries({{"set_view_position", "toolbar", "0,0", ""},
                                                      {"set_view_size", "toolbar", "800,44", ""},
                                                      {"set_view_position", "browser", "0,44", ""},
                                                      {"set_view_size", "browser", "800,0", ""},
                                                      {"set_view_position", "panel", "800,44", ""},
                                                      {"set_view_size", "panel", "380,0", ""}})},
                             LayoutCase{"UnreadableSizeTouchesNoView",
                                        {1280, 860},
                                        1.0,
                                        kAll,
                                        "window_inner_size",
                                        {{"window_inner_size", "main", "", "refused"}}},
                             LayoutCase{"UnreadableScaleCountsAsOne",
                                        {1920, 1290},
                                        1.5,
                                        kAll,
                                        "window_scale_factor",
                                        {{"window_inner_size", "main", "", ""},
                                         {"window_scale_factor", "main", "", "refused"},
                                         {"set_view_position", "toolbar", "0,0", ""},
                                         {"set_view_size", "toolbar", "1920,44", ""},
                                         {"set_view_position", "browser", "0,44", ""},
                                         {"set_view_size", "browser", "1920,1246", ""},
                                         {"set_view_position", "panel", "1920,44", ""},
                                         {"set_view_size", "panel", "380,1246", ""}}},
                             LayoutCase{"MissingViewsAreSkipped",
                                        {1280, 860},
                                        1.0,
                                        {"panel"},
                                        nullptr,
                                        with_queries({{"set_view_position", "panel", "1280,44", ""},
                                                      {"set_view_size", "panel", "380,816", ""}})},
                             LayoutCase{"FailedRequestDoesNotStopTheNext",
                                        {1280, 860},
                                        1.0,
                                        kAll,
                                        "set_view_position",
                                        with_queries({{"set_view_position", "toolbar", "0,0", "refused"},
                                                      {"set_view_size", "toolbar", "1280,44", ""},
                                                      {"set_view_position", "browser", "0,44", ""},
                                                      {"set_view_size", "browser", "1280,816", ""},
                                                      {"set_view_position", "panel", "1280,44", ""},
                                                      {"set_view_size", "panel", "380,816", ""}})}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The window events: a change of size or scale hides the extensions menu and lays out again at
// once (asking the window, not trusting the event's size); any other event changes nothing.
TEST_F(ShellTest, WindowEventsResizeAndScaleRelayOutOthersDoNothing) {
  using K = host::WindowEventKind;
  // Each window event kind, paired with whether it must hide the menu and lay out again.
  struct Case {
    K kind;
    bool relayout;
  } cases[] = {{K::Resized, true},    {K::ScaleFactorChanged, true}, {K::Moved, false},    {K::Focused, false},
               {K::Unfocused, false}, {K::CloseRequested, false},    {K::Destroyed, false}};
  add_window_and_views();
  // Set before the events so that the final check can show that hiding the menu on relayout leaves
  // this flag true.
  shell::menu_shown = true;
  for (const Case& c : cases) {
    // Clears the log so that each event kind is judged only by what it causes.
    backend->take_ops();
    // The window reports 1000x600, while the event below carries the size {1,1} and scale 3.0. The
    // expected widths of 1000 and 600-44=556 show that the layout asks the window and ignores the
    // event's values.
    backend->set_window_inner_size("main", {1000, 600});
    // Raised once for each kind in turn, with the same event size and scale every time.
    shell::on_main_window_event(main_window(), host::WindowEvent{c.kind, {1, 1}, 3.0});
    std::vector<Op> expected;
    if (c.relayout) {
      expected = {{"hide_view", "extmenu", "", ""},
                  {"window_inner_size", "main", "", ""},
                  {"window_scale_factor", "main", "", ""},
                  {"set_view_position", "toolbar", "0,0", ""},
                  {"set_view_size", "toolbar", "1000,44", ""},
                  {"set_view_position", "browser", "0,44", ""},
                  {"set_view_size", "browser", "1000,556", ""},
                  {"set_view_position", "panel", "1000,44", ""},
                  {"set_view_size", "panel", "380,556", ""}};
    }
    // The enum is cast to int so that a failure message names which kind produced the wrong
    // operations.
    EXPECT_EQ(backend->ops(), expected) << static_cast<int>(c.kind);
  }
  // Hiding the menu this way leaves its shown flag alone.
  EXPECT_TRUE(shell::menu_shown.load());
}

// Covers two cases: with no extensions menu view, a resize logs no hide at all; with a menu whose
// hide fails, the failure is logged and the layout still runs after it.
TEST_F(ShellTest, ResizeWithoutTheMenuOrWithAFailingHideStillLaysOut) {
  add_main_window();
  // Only the toolbar exists, so the layout produces just the two queries and the toolbar's two
  // requests.
  add_views({"toolbar"});
  // The event's 800x600 is ignored. The width of 1280 comes from the fixture's default window
  // size.
  shell::on_main_window_event(main_window(), {host::WindowEventKind::Resized, {800, 600}});
  // take_ops returns the log and also empties it, so the second resize is checked on its own.
  EXPECT_EQ(backend->take_ops(),
            with_queries({{"set_view_position", "toolbar", "0,0", ""}, {"set_view_size", "toolbar", "1280,44", ""}}));

  // Adding the menu view is what makes the next resize attempt a hide.
  add_views({"extmenu"});
  backend->fail_next("hide_view", "refused");
  shell::on_main_window_event(main_window(), {host::WindowEventKind::Resized, {800, 600}});
  // The failed hide comes first, and the full layout follows it unchanged.
  std::vector<Op> expected = {{"hide_view", "extmenu", "", "refused"}};
  for (const Op& op :
       with_queries({{"set_view_position", "toolbar", "0,0", ""}, {"set_view_size", "toolbar", "1280,44", ""}}))
    expected.push_back(op);
  // An exact match here also proves that the failed hide was not retried.
  EXPECT_EQ(backend->ops(), expected);
}

}  // namespace
}  // namespace shelltest
