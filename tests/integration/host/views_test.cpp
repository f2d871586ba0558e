// Views in the real engine: geometry in logical pixels, hiding, stacking, profiles, initialization
// scripts, page loads, scripts run from the host, the extensions folder and extension pages, and
// where the keyboard focus goes when a view is hidden.

#include <fstream>
#include <map>
#include <tuple>

#include "fixture_pages.h"
#include "harness.h"

namespace hosttest {
namespace {

using host::Json;

// Expected screen_pixel values for the red and green pages, written with the same hex digits as
// the CSS colours #ff0000 and #00ff00 that those pages are filled with.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00;

// A page whose html and body have no margin and full height, so the colour fills the whole view
// and any pixel inside the view reads as that colour.
std::string solid(const char* colour) {
  return page("", std::string("html,body{margin:0;height:100%;background:") + colour + "}");
}

// Each test gets one 800 by 600 window "main" and adds its own views, to it or to windows of its
// own, then reads colours back from the screen at points given in the window's logical
// coordinates.
class ViewsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // In frames.html the page's own script records whether exactly one initialization run came
    // before it, and the iframe gives a subframe in which no initialization script may appear.
    const std::string init_target =
        "<script>window.pageRan = true; window.pageSawInit = window.initRuns === 1;</script>"
        "<iframe src=\"child.html\"></iframe>";
    start(fixture_context({{"/index.html", page("<p>index</p>")},
                           {"/red.html", solid("#ff0000")},
                           {"/green.html", solid("#00ff00")},
                           {"/frames.html", page(init_target)},
                           {"/child.html", page("<p>child</p>")},
                           {"/storage.html", page("<p>storage</p>")}},
                          {}));
    window_ = make_window("main", {800, 600});
  }

  // The screen point at logical (x, y) of the window's client area.
  std::pair<int, int> on_screen(int x, int y) {
    // gdk_window_get_origin gives the client area's top-left corner on screen, and the logical
    // point is added to it unscaled, which holds while the scale factor is 1.0, as the first test
    // checks. Example: origin (100, 50) and point (110, 70) give (210, 120).
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(toplevel_titled("main"))), &ox, &oy);
    return {ox + x, oy + y};
  }
  bool wait_colour(int x, int y, uint32_t colour) {
    auto [sx, sy] = on_screen(x, y);
    // Polls, since the engine paints some time after a load, move or resize.
    return pump_until([&] { return screen_pixel(sx, sy) == colour; });
  }
  // The window's own colour, where no view lies.
  uint32_t background() {
    // (795, 595) is 5 pixels inside the window's bottom-right corner, where no test here places a
    // visible view, so its colour is the window's own.
    auto [sx, sy] = on_screen(795, 595);
    return screen_pixel(sx, sy);
  }
  // The lookup result is dereferenced unchecked, so this is only for labels that have already been
  // added.
  host::View view(const std::string& label) { return *host::lookup_view(app(), label); }

  std::optional<host::Window> window_;
};

TEST_F(ViewsTest, PositionAndSizeAreLogicalPixelsAndMayLieOutsideTheWindow) {
  add_page(*window_, "box", "red.html", {10, 20}, {200, 100});
  ASSERT_TRUE(wait_loaded("box", "obrinthal://app/red.html"));
  EXPECT_TRUE(wait_js("box", "innerWidth === 200 && innerHeight === 100"));
  // (110, 70) is the centre of the box placed at (10, 20) with size 200 by 100.
  EXPECT_TRUE(wait_colour(110, 70, kRed));

  // A fractional position is accepted; the checks below use points far enough inside the box that
  // rounding cannot matter.
  ASSERT_TRUE(host::set_view_position(view("box"), {300.4, 200.6}).ok());
  ASSERT_TRUE(host::set_view_size(view("box"), {150, 80}).ok());
  EXPECT_TRUE(wait_js("box", "innerWidth === 150 && innerHeight === 80"));
  // The box now spans about x 300 to 450 and y 200 to 280, so (375, 241) lies well inside it.
  EXPECT_TRUE(wait_colour(375, 241, kRed));
  // The old centre must show the window's colour again, proving the view moved rather than grew.
  EXPECT_TRUE(wait_colour(110, 70, background()));

  // Beyond the right edge the view neither shows nor makes the window grow.
  ASSERT_TRUE(host::set_view_position(view("box"), {800, 0}).ok());
  // Starting at x 800, the 380-wide view lies wholly past the 800-wide window.
  ASSERT_TRUE(host::set_view_size(view("box"), {380, 600}).ok());
  // Once the page has its new size, the window has been laid out with it.
  EXPECT_TRUE(wait_js("box", "innerWidth === 380 && innerHeight === 600"));
  // The inner size staying 800 by 600 shows the view outside did not enlarge the window.
  auto size = host::window_inner_size(*window_);
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->width, 800u);
  EXPECT_EQ(size->height, 600u);
  EXPECT_EQ(host::window_scale_factor(*window_).value(), 1.0);
}

TEST_F(ViewsTest, LaterViewsStayAboveEarlierOnesWhateverIsShownAgain) {
  // The two views overlap from 150 to 300 on both axes: (200, 200) lies in both, and (50, 50) only
  // in "low".
  add_page(*window_, "low", "red.html", {0, 0}, {300, 300});
  add_page(*window_, "high", "green.html", {150, 150}, {300, 300});
  ASSERT_TRUE(wait_loaded("low", "obrinthal://app/red.html"));
  ASSERT_TRUE(wait_loaded("high", "obrinthal://app/green.html"));
  EXPECT_TRUE(wait_colour(200, 200, kGreen));
  EXPECT_TRUE(wait_colour(50, 50, kRed));

  ASSERT_TRUE(host::hide_view(view("low")).ok());
  EXPECT_TRUE(wait_colour(50, 50, background()));
  // Showing "low" again must restore its pixels without raising it above "high".
  ASSERT_TRUE(host::show_view(view("low")).ok());
  EXPECT_TRUE(wait_colour(50, 50, kRed));
  // Where the two overlap the later view stays on top: shown above it, the earlier one would keep
  // that point red for good.
  EXPECT_TRUE(wait_colour(200, 200, kGreen));
}

TEST_F(ViewsTest, AHiddenViewKeepsItsPage) {
  add_page(*window_, "page", "index.html");
  ASSERT_TRUE(wait_loaded("page", "obrinthal://app/index.html"));
  // The script's last expression, true, is what js returns, compared as Json.
  ASSERT_TRUE(js("page", "window.kept = 42; true") == true);
  ASSERT_TRUE(host::hide_view(view("page")).ok());
  // Gives the engine time to act on the hidden state before the view is shown again.
  pump_for(200ms);
  ASSERT_TRUE(host::show_view(view("page")).ok());
  // The value surviving shows the page was neither reloaded nor replaced while hidden.
  EXPECT_EQ(js("page", "window.kept"), 42);
  EXPECT_EQ(host::view_url(view("page")).value().href(), "obrinthal://app/index.html");
}

TEST_F(ViewsTest, FocusGoesToTheViewAsked) {
  add_page(*window_, "first", "index.html", {0, 0}, {200, 100});
  add_page(*window_, "second", "index.html", {200, 0}, {200, 100});
  const std::vector<GtkWidget*> made = view_widgets(toplevel_titled("main"));
  // The test takes view_widgets to list the widgets in the order their views were added.
  const std::map<std::string, GtkWidget*> widget = {{"first", made.at(0)}, {"second", made.at(1)}};
  // Going second, first, second checks that the focus moves in both directions and back.
  for (auto label : {"second", "first", "second"}) {
    ASSERT_TRUE(host::focus_view(view(label)).ok());
    EXPECT_EQ(gtk_window_get_focus(toplevel_titled("main")), widget.at(label)) << label;
  }
}

TEST_F(ViewsTest, HidingTheViewWithTheFocusGivesItBackToTheViewThatHadItBefore) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // "focus x" or "hide x", in order, for the views a, b and c
    const char* focused;             // the view with the window's focus afterwards; "" for none
  };
  // Worked through "past a view hidden meanwhile": c has the focus, so hiding b moves nothing;
  // hiding c then skips the hidden b and returns the focus to a. In "a view focused again counts
  // from then", a was focused after b, so hiding c returns to a.
  const std::vector<Case> cases = {
      {"back to the one before", {"focus a", "focus b", "hide b"}, "a"},
      {"back to the latest of several", {"focus a", "focus b", "focus c", "hide c"}, "b"},
      {"hiding another view moves nothing", {"focus a", "focus b", "hide a"}, "b"},
      {"past a view hidden meanwhile", {"focus a", "focus b", "focus c", "hide b", "hide c"}, "a"},
      {"a view focused again counts from then", {"focus a", "focus b", "focus a", "focus c", "hide c"}, "a"},
      {"none before it", {"focus b", "hide b"}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A window of its own per case: what held the focus in one window says nothing of another.
    const std::string suffix = std::to_string(n++);
    const host::Window window = make_window("focus-" + suffix, {600, 200});
    GtkWindow* toplevel = toplevel_titled("focus-" + suffix);
    double x = 0;
    // Three 200-wide views side by side fill the 600-wide window.
    for (const std::string name : {"a", "b", "c"}) {
      add_page(window, name + suffix, "index.html", {x, 0}, {200, 200});
      x += 200;
    }
    const std::vector<GtkWidget*> made = view_widgets(toplevel);
    const std::map<std::string, GtkWidget*> widget = {{"a", made.at(0)}, {"b", made.at(1)}, {"c", made.at(2)}};
    for (const std::string& step : c.steps) {
      // The view name follows the space, and the case's suffix is appended: "hide b" in the fourth
      // case gives "b3".
      const std::string label = step.substr(step.find(' ') + 1) + suffix;
      const auto done = step.starts_with("focus") ? host::focus_view(view(label)) : host::hide_view(view(label));
      ASSERT_TRUE(done.ok()) << step;
    }
    // An empty expected name means gtk_window_get_focus must return null.
    GtkWidget* expected = *c.focused ? widget.at(c.focused) : nullptr;
    EXPECT_EQ(gtk_window_get_focus(toplevel), expected);
  }
}

TEST_F(ViewsTest, ViewsNamingOneDataFolderShareStorageAndOthersDoNot) {
  auto in_folder = [&](const std::string& label, const std::filesystem::path& folder, host::LogicalPosition pos) {
    auto b = host::new_view_builder(label, "storage.html");
    host::set_view_data_folder(b, folder);
    add_view(*window_, std::move(b), pos, {200, 100});
  };
  // "one" and "two" name the same folder, "three" names its own, and "default" names none.
  in_folder("one", temp_ / "shared", {0, 0});
  in_folder("two", temp_ / "shared", {200, 0});
  in_folder("three", temp_ / "apart", {400, 0});
  add_view(*window_, host::new_view_builder("default", "storage.html"), {600, 0}, {200, 100});
  for (auto label : {"one", "two", "three", "default"}) ASSERT_TRUE(wait_loaded(label, "obrinthal://app/storage.html"));

  ASSERT_EQ(js("one", "localStorage.setItem('k', 'shared value'); true"), true);
  // Polls, because the value stored by one view may reach another view of the same profile only
  // some time later.
  EXPECT_TRUE(wait_js("two", "localStorage.getItem('k') === 'shared value'"));
  EXPECT_EQ(js("three", "localStorage.getItem('k')"), nullptr);
  EXPECT_EQ(js("default", "localStorage.getItem('k')"), nullptr);
  // No folder means the application's local-data folder itself, made by the host.
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "data" / "app.obrinthal.desktop"));
  // A named folder that did not exist beforehand is created by the host.
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "apart"));
}

TEST_F(ViewsTest, InitScriptsRunFirstAndInTheMainFrameOnly) {
  auto b = host::new_view_builder("page", "frames.html");
  // initSawPage false shows that this script ran before the page's own script; initRuns counts how
  // many times it ran in the main frame.
  host::add_view_init_script(b, "window.initRuns = (window.initRuns || 0) + 1; window.initSawPage = !!window.pageRan;");
  // secondSawFirst shows that initialization scripts run in the order they were added.
  host::add_view_init_script(b, "window.secondSawFirst = window.initRuns === 1;");
  add_view(*window_, std::move(b));
  ASSERT_TRUE(wait_loaded("page", "obrinthal://app/frames.html"));
  // Waits for the iframe to finish loading, so its missing initRuns cannot just mean it had not
  // loaded yet.
  ASSERT_TRUE(wait_js("page", "frames.length === 1 && frames[0].document.readyState === 'complete'"));
  EXPECT_EQ(js("page", "[window.initRuns, window.initSawPage, window.pageSawInit, window.secondSawFirst]"),
            Json::array({1, false, true, true}));
  EXPECT_EQ(js("page", "[frames[0].initRuns === undefined, frames[0].__obDesktopHost === undefined]"),
            Json::array({true, true}));
  // The host's bridge object exists in the main frame, while the check above shows that frames[0]
  // lacks it.
  EXPECT_EQ(js("page", "typeof window.__obDesktopHost.invoke"), "function");
}

TEST_F(ViewsTest, ThePageLoadHandlerSeesStartedThenFinished) {
  std::vector<std::string> seen;
  auto b = host::new_view_builder("page", "index.html");
  // The handler appends to seen, and pump_until rereads it while the main loop runs.
  host::set_view_page_load_handler(b, [&](const host::View& v, const host::Url& address, host::PageLoadPhase phase) {
    seen.push_back(v.label() + (phase == host::PageLoadPhase::Started ? " started " : " finished ") + address.href());
  });
  add_view(*window_, std::move(b));
  // The first load gives exactly two entries, Started then Finished; the navigation adds two more.
  ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
  ASSERT_TRUE(host::navigate_view(view("page"), base::parse_url("obrinthal://app/red.html").value()).ok());
  ASSERT_TRUE(pump_until([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "page started obrinthal://app/index.html", "page finished obrinthal://app/index.html",
                      "page started obrinthal://app/red.html", "page finished obrinthal://app/red.html"}));
}

TEST_F(ViewsTest, ScriptsRunFromTheHost) {
  add_page(*window_, "page", "index.html");
  ASSERT_TRUE(wait_loaded("page", "obrinthal://app/index.html"));
  ASSERT_TRUE(host::eval_in_view(view("page"), "document.title = 'evaluated'").ok());
  EXPECT_TRUE(wait_js("page", "document.title === 'evaluated'"));

  struct Case {
    std::string script;
    bool ok;
    std::string json_or_error;
  };
  const std::vector<Case> cases = {
      {"({a: 1, b: [true, null, 'x']})", true, R"({"a":1,"b":[true,null,"x"]})"},
      {"'text'", true, R"("text")"},
      {"undefined", true, "null"},
      {"throw new Error('boom')", false, "boom"},
      {"this is not a script", false, ""},
  };
  for (const auto& c : cases) {
    const host::ScriptOutcome outcome = run_js("page", c.script);
    EXPECT_EQ(outcome.ok, c.ok) << c.script;
    // Compared as values: the engine does not promise an order for an object's members.
    if (c.ok)
      EXPECT_EQ(base::json_parse(outcome.json_text).value(), base::json_parse(c.json_or_error).value()) << c.script;
    else
      EXPECT_NE(outcome.error.find(c.json_or_error), std::string::npos) << c.script << ": " << outcome.error;
  }
  // Both calls fail for a label that names no view.
  EXPECT_FALSE(host::eval_in_view(host::View(app(), "nowhere"), "1").ok());
  EXPECT_FALSE(host::with_native_view(host::View(app(), "nowhere"), [](host::NativeView&) {}).ok());
}

TEST_F(ViewsTest, ViewLabelsAndWindowsAreLookedUpAtEachUse) {
  add_page(*window_, "page", "index.html");
  EXPECT_TRUE(host::lookup_view(app(), "page"));
  EXPECT_FALSE(host::lookup_view(app(), "nowhere"));
  EXPECT_EQ(host::view_window(view("page")).value().label(), "main");
  // The label "page" is refused a second time even with a fresh builder, and a window label
  // already in use is refused as well.
  auto again = host::add_child_view(*window_, host::new_view_builder("page", "index.html"), {}, {10, 10});
  EXPECT_FALSE(again.ok());
  EXPECT_FALSE(host::create_window(app(), "main", "again", {10, 10}).ok());
  auto elsewhere =
      host::add_child_view(host::Window(app(), "nowhere"), host::new_view_builder("x", "index.html"), {}, {});
  EXPECT_FALSE(elsewhere.ok());
  // A View made from an unknown label is only a name; every operation on it fails when it is
  // looked up.
  for (auto status : {host::show_view(host::View(app(), "gone")), host::hide_view(host::View(app(), "gone")),
                      host::focus_view(host::View(app(), "gone")), host::reload_view(host::View(app(), "gone"))})
    EXPECT_FALSE(status.ok());
  EXPECT_FALSE(host::view_url(host::View(app(), "gone")).ok());
}

TEST_F(ViewsTest, TheExtensionsFolderIsReadWhenTheViewIsMade) {
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> prepare;
    std::string error_part;  // empty: the view is made
  };
  const std::vector<Case> cases = {
      {"missing", [](const std::filesystem::path&) {}, "No such file or directory"},
      {"unreadable",
       [](const std::filesystem::path& p) {
         // The subfolder can never be listed, since the folder itself loses all permissions.
         std::filesystem::create_directories(p / "ext");
         std::filesystem::permissions(p, std::filesystem::perms::none);
       },
       "Permission denied"},
      {"holding a file",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directories(p / "ext");
         std::ofstream(p / "notes.txt") << "x";
       },
       "notes.txt"},
      {"empty", [](const std::filesystem::path& p) { std::filesystem::create_directories(p); }, ""},
      {"of folders without a manifest",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directories(p / "a");
         std::filesystem::create_directories(p / "b");
       },
       ""},
      {"with a broken manifest beside a good one",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directories(p / "broken");
         std::ofstream(p / "broken" / "manifest.json") << "{ not json";
         std::filesystem::create_directories(p / "good");
         std::ofstream(p / "good" / "manifest.json") << R"({"name": "Good", "version": "1.0", "manifest_version": 3})";
       },
       ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // prepare creates the folder itself in every case but "missing".
    const auto folder = temp_ / ("extensions-" + std::to_string(n));
    c.prepare(folder);
    // Each case in a profile of its own: a profile takes the extensions of one folder.
    auto b = host::new_view_builder("browser-" + std::to_string(n), "index.html");
    host::set_view_data_folder(b, temp_ / ("profile-" + std::to_string(n++)));
    host::set_view_extensions_folder(b, folder);
    host::set_view_kind(b, host::ViewKind::Web);
    auto made = host::add_child_view(*window_, std::move(b), {}, {10, 10});
    // Owner access is restored before any ASSERT can leave the loop, so later code can read and
    // remove the folder; for the missing folder the call fails, and that error is dropped.
    std::error_code ignored;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    if (c.error_part.empty()) {
      EXPECT_TRUE(made.ok()) << c.name << ": " << made.error_text();
    } else if (c.name == "unreadable" && geteuid() == 0) {
      continue;  // root reads every folder
    } else {
      ASSERT_FALSE(made.ok()) << c.name;
      EXPECT_NE(made.error_text().find(c.error_part), std::string::npos) << c.name << ": " << made.error_text();
    }
  }
}

TEST_F(ViewsTest, ViewsWithBrowserExtensionsShowTheExtensionPagesOfTheirProfile) {
  const auto profile = temp_ / "shared-profile";
  // write_extension returns the extension's id, empty on failure.
  const std::string id = write_extension(temp_ / "extensions");
  ASSERT_FALSE(id.empty());

  auto browser = host::new_view_builder("browser", "index.html");
  host::set_view_data_folder(browser, profile);
  host::set_view_extensions_folder(browser, temp_ / "extensions");
  host::set_view_kind(browser, host::ViewKind::Web);
  add_view(*window_, std::move(browser), {0, 0}, {200, 100});

  // The view's own initialization script already finds `chrome`; a view of the same profile
  // without browser extensions loads the page but gets no `chrome`.
  const std::string address = "chrome-extension://" + id + "/page.html";
  // The same init script runs in both views; only the ExtensionPage view should find
  // chrome.storage.
  const std::string init = "window.sawChrome = typeof chrome === 'object' && typeof chrome.storage === 'object';";
  for (auto [label, on] : {std::pair{"panel", true}, std::pair{"plain", false}}) {
    auto b = host::new_view_builder(label, base::parse_url(address).value());
    host::set_view_data_folder(b, profile);
    host::set_view_kind(b, on ? host::ViewKind::ExtensionPage : host::ViewKind::Web);
    host::add_view_init_script(b, init);
    add_view(*window_, std::move(b), {on ? 200.0 : 400.0, 0}, {200, 100});
  }
  ASSERT_TRUE(wait_loaded("panel", address));
  EXPECT_EQ(js("panel", "window.sawChrome"), true);
  ASSERT_TRUE(wait_loaded("plain", address));
  EXPECT_EQ(js("plain", "window.sawChrome"), false);
  // "tiny" is the title of the extension page that write_extension writes, showing the plain view
  // still loaded the page.
  EXPECT_EQ(js("plain", "document.title"), "tiny");

  // A profile takes the extensions of one folder: the same again is fine, another is refused.
  write_extension(temp_ / "other-extensions");
  // The profile already took "extensions", so naming it again succeeds and naming
  // "other-extensions" must fail.
  for (auto [label, folder, made] :
       {std::tuple{"again", temp_ / "extensions", true}, std::tuple{"other", temp_ / "other-extensions", false}}) {
    auto b = host::new_view_builder(label, "index.html");
    host::set_view_data_folder(b, profile);
    host::set_view_extensions_folder(b, folder);
    host::set_view_kind(b, host::ViewKind::Web);
    EXPECT_EQ(host::add_child_view(*window_, std::move(b), {0, 100}, {100, 100}).ok(), made) << label;
  }
}

}  // namespace
}  // namespace hosttest
