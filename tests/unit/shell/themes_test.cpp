// The theme as the back end keeps it: what the browser area does on a change, and the home address.

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "shell/navigation.h"
#include "shell_fixture.h"

namespace shelltest {
namespace {

std::string setter(const std::string& theme) { return "document.documentElement.dataset.theme = \"" + theme + "\""; }

Op repaint(const std::string& theme) { return {"eval_in_view", "browser", setter(theme), ""}; }
Op go(const std::string& address) { return {"navigate_view", "browser", address, ""}; }

const char* const kGoogleHome = "https://www.google.com/";

// The URL parser's text for "start.html" against a page it cannot be resolved against.
std::string unresolvable_text() {
  const base::Url blank = url("about:blank");
  return base::parse_url("start.html", &blank).error_text();
}

class Themes : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    add_window_and_views();
  }
  // Makes `theme` the current one while the browser shows an ordinary site, where a change does
  // nothing to it.
  void start_with(const std::string& theme) {
    backend->set_view_url("browser", url("https://example.org/"));
    ASSERT_TRUE(shell::set_theme(app, theme));
    ASSERT_EQ(shell::current_theme(), theme);
  }
  // What the browser was asked to do: loads and scripts.
  std::vector<Op> browser_actions() const { return backend->ops_of({"navigate_view", "eval_in_view"}); }
};

struct ThemeCase {
  const char* old_theme;
  const char* browser;
  const char* requested;
  const char* stored;
  std::vector<Op> actions;
};

class ThemeChange : public Themes, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(ThemeChange, RepaintsRehomesOrLeavesTheBrowserAlone) {
  const ThemeCase& c = GetParam();
  start_with(c.old_theme);
  backend->set_view_url("browser", url(c.browser));
  backend->take_ops();

  EXPECT_TRUE(shell::set_theme(app, c.requested));
  EXPECT_EQ(shell::current_theme(), c.stored);
  EXPECT_EQ(browser_actions(), c.actions);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ThemeChange,
    ::testing::Values(
        // The start page is repainted in place.
        ThemeCase{"light", kStartPage, "dark", "dark", {repaint("dark")}},
        ThemeCase{"dark", kStartPage, "nord", "nord", {repaint("nord")}},
        ThemeCase{
            "light", "obrinthal://app/start.html#theme=dark", "tokyo-night", "tokyo-night", {repaint("tokyo-night")}},
        // Names are compared exactly; anything else is "light".
        ThemeCase{"dark", kStartPage, "Dark", "light", {repaint("light")}},
        ThemeCase{"dark", kStartPage, "Google", "light", {repaint("light")}},
        ThemeCase{"dark", kStartPage, "", "light", {repaint("light")}},
        ThemeCase{"dark", kStartPage, "nord\"; alert(1); \"", "light", {repaint("light")}},
        // To "google" the start page gives way to the search engine's home page...
        ThemeCase{"light", kStartPage, "google", "google", {go(kGoogleHome)}},
        ThemeCase{"google", kStartPage, "google", "google", {go(kGoogleHome)}},
        // ...and away from "google" its home page, with or without a query, to the start page.
        ThemeCase{"google",
                  "https://www.google.com/",
                  "gruvbox",
                  "gruvbox",
                  {go("obrinthal://app/start.html#theme=gruvbox")}},
        ThemeCase{"google",
                  "https://www.google.com/?q=cats",
                  "gruvbox",
                  "gruvbox",
                  {go("obrinthal://app/start.html#theme=gruvbox")}},
        ThemeCase{"google", "http://www.google.com/#x", "dark", "dark", {go("obrinthal://app/start.html#theme=dark")}},
        // Everything else is left alone.
        ThemeCase{"google", "https://www.google.com/search?q=cats", "dark", "dark", {}},
        ThemeCase{"google", "https://www.google.com/", "google", "google", {}},
        ThemeCase{"light", "https://www.google.com/", "dark", "dark", {}},
        ThemeCase{"google", "https://google.com/", "dark", "dark", {}},
        ThemeCase{"dark", "https://example.com/", "google", "google", {}},
        ThemeCase{"google", "https://example.com/", "light", "light", {}},
        ThemeCase{"light", "about:blank", "dark", "dark", {}},
        ThemeCase{"light", "obrinthal://other/start.html", "dark", "dark", {}},
        ThemeCase{"light", kPanelPage, "dark", "dark", {}}),
    [](const ::testing::TestParamInfo<ThemeCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(Themes, AfterARepaintNavHomeAndTheNextChangeUseTheNewTheme) {
  start_with("google");
  backend->set_view_url("browser", url("https://www.google.com/search?q=cats"));
  ASSERT_TRUE(shell::set_theme(app, "dark"));
  backend->take_ops();
  ASSERT_TRUE(shell::nav_home(app));
  EXPECT_EQ(browser_actions(), std::vector<Op>{go("obrinthal://app/start.html#theme=dark")});
}

TEST_F(Themes, FailuresKeepTheNewTheme) {
  struct Case {
    const char* name;
    std::function<void(FakeBackend&)> arrange;
    const char* old_theme;
    const char* browser;
    const char* requested;
    std::string error;  // empty: success
  } cases[] = {
      {"browser missing", [](FakeBackend& b) { b.remove_view("browser"); }, "light", kStartPage, "dark",
       "browser view missing"},
      {"toolbar missing", [](FakeBackend& b) { b.remove_view("toolbar"); }, "light", kStartPage, "dark",
       "toolbar view missing"},
      {"browser address unreadable", [](FakeBackend& b) { b.fail_next("view_url", "busy"); }, "light", kStartPage,
       "dark", ""},
      {"toolbar address unreadable",
       [](FakeBackend& b) {
         b.remove_view("toolbar");
         b.add_view("toolbar");
       },
       "light", kStartPage, "dark", ""},
      {"repaint fails", [](FakeBackend& b) { b.fail_next("eval_in_view", "script refused"); }, "light", kStartPage,
       "dark", "script refused"},
      {"navigation fails", [](FakeBackend& b) { b.fail_next("navigate_view", "load refused"); }, "light", kStartPage,
       "google", "load refused"},
      {"home address unresolvable", [](FakeBackend& b) { b.set_view_url("toolbar", url("about:blank")); }, "google",
       kGoogleHome, "dark", unresolvable_text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend = FakeBackend::create(app_context());
    app = backend->app();
    add_window_and_views();
    start_with(c.old_theme);
    backend->set_view_url("browser", url(c.browser));
    c.arrange(*backend);
    backend->take_ops();
    auto set = shell::set_theme(app, c.requested);
    if (c.error.empty()) {
      EXPECT_TRUE(set);
      EXPECT_TRUE(browser_actions().empty());
    } else {
      ASSERT_FALSE(set);
      EXPECT_EQ(set.error_text(), c.error);
    }
    EXPECT_EQ(shell::current_theme(), c.requested);
    backend->shutdown();
  }
}

TEST_F(Themes, HomeAddressFollowsTheTheme) {
  struct Case {
    const char* theme;
    const char* toolbar;  // nullptr: the toolbar has no readable address
    std::string home;     // or the error
    bool ok;
  } cases[] = {
      {"google", kToolbarPage, kGoogleHome, true},
      {"google", "about:blank", kGoogleHome, true},
      {"midnight", kToolbarPage, "obrinthal://app/start.html#theme=midnight", true},
      {"light", "obrinthal://app/sub/index.html?x=1#y", "obrinthal://app/sub/start.html#theme=light", true},
      {"google", nullptr, "view toolbar has no address", false},
      {"midnight", nullptr, "view toolbar has no address", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.theme) + " " + (c.toolbar ? c.toolbar : "-"));
    start_with(c.theme);
    backend->remove_view("toolbar");
    backend->add_view("toolbar");
    if (c.toolbar) backend->set_view_url("toolbar", url(c.toolbar));
    auto home = shell::home_url(app);
    ASSERT_EQ(home.ok(), c.ok);
    EXPECT_EQ(home.ok() ? home->href() : home.error_text(), c.home);
    backend->set_view_url("toolbar", url(kToolbarPage));
  }
  backend->remove_view("toolbar");
  auto home = shell::home_url(app);
  ASSERT_FALSE(home);
  EXPECT_EQ(home.error_text(), "toolbar view missing");
}

// The toolbar reports its theme while the browser area is still loading its first page. A script
// run before that load has finished reaches the document being replaced, so the repaint is made
// again once the load has finished; later loads are left alone.
TEST_F(Themes, ARepaintDuringTheFirstLoadIsMadeAgainWhenTheLoadFinishes) {
  auto load = [&](const char* address, host::PageLoadPhase phase) {
    shell::on_browser_page_load(app, view("browser"), url(address), phase);
  };
  ASSERT_TRUE(shell::set_theme(app, "nord"));
  EXPECT_EQ(browser_actions(), std::vector<Op>{repaint("nord")});
  backend->take_ops();

  load(kStartPage, host::PageLoadPhase::Started);
  EXPECT_TRUE(browser_actions().empty());
  load(kStartPage, host::PageLoadPhase::Finished);
  EXPECT_EQ(browser_actions(), std::vector<Op>{repaint("nord")});

  // A plain reload afterwards: nothing repaints the page.
  backend->take_ops();
  load(kStartPage, host::PageLoadPhase::Started);
  load(kStartPage, host::PageLoadPhase::Finished);
  EXPECT_TRUE(browser_actions().empty());

  // A change after the load has finished is made once.
  ASSERT_TRUE(shell::set_theme(app, "dracula"));
  load(kStartPage, host::PageLoadPhase::Started);
  load(kStartPage, host::PageLoadPhase::Finished);
  EXPECT_EQ(browser_actions(), std::vector<Op>{repaint("dracula")});
}

TEST_F(Themes, OnlyTheLastRepaintOfALoadIsMadeAgainAndOnlyOnAnOwnPage) {
  auto load = [&](const char* address, host::PageLoadPhase phase) {
    shell::on_browser_page_load(app, view("browser"), url(address), phase);
  };
  load(kStartPage, host::PageLoadPhase::Started);
  ASSERT_TRUE(shell::set_theme(app, "dark"));
  ASSERT_TRUE(shell::set_theme(app, "catppuccin"));
  backend->take_ops();
  load(kStartPage, host::PageLoadPhase::Finished);
  EXPECT_EQ(browser_actions(), std::vector<Op>{repaint("catppuccin")});

  // The load in progress ends on a web site: nothing is run in it.
  load("https://example.com/", host::PageLoadPhase::Started);
  ASSERT_TRUE(shell::set_theme(app, "cyber"));
  backend->take_ops();
  load("https://example.com/", host::PageLoadPhase::Finished);
  EXPECT_TRUE(browser_actions().empty());
}

// The pages' own copies of the theme list. The toolbar's theme picker is the one list, which the back
// end reads when the program is built; the toolbar's colours, the start page's list of themes it takes
// from its address and the start page's colours are copies that a new theme must reach too.
std::string ui_page(const char* name) {
  std::ifstream in(std::string(OB_UI_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text from the first `from` up to the next `to`; empty when either is missing.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find(to, start);
  return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// The first group of every match of `pattern`, in order.
std::vector<std::string> groups(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

std::set<std::string> colour_rules(const std::string& page) {
  const std::vector<std::string> names = groups(between(page, "<style", "</style>"), R"re(\[data-theme="([^"]*)"\])re");
  return {names.begin(), names.end()};
}

TEST_F(Themes, EveryCopyOfTheThemeListNamesThePickersThemes) {
  const std::string toolbar = ui_page("index.html");
  const std::string start = ui_page("start.html");
  const std::vector<std::string> picker =
      groups(between(toolbar, "<select id=\"theme\"", "</select>"), R"re(<option value="([^"]*)")re");
  ASSERT_GE(picker.size(), 2u);

  // Both pages start with the theme the back end falls back on.
  const std::vector<std::string> fallback = {std::string(shell::theme_name("no such theme"))};
  EXPECT_EQ(groups(toolbar, R"re(<html[^>]* data-theme="([^"]*)")re"), fallback);
  EXPECT_EQ(groups(start, R"re(<html[^>]* data-theme="([^"]*)")re"), fallback);

  // The back end takes every theme of the picker; each one either repaints the start page or sends
  // the browser area to the search engine's home page instead.
  std::vector<std::string> on_start_page;
  for (const std::string& name : picker) {
    SCOPED_TRACE(name);
    EXPECT_EQ(shell::theme_name(name), name);
    start_with("light");
    backend->set_view_url("browser", url(kStartPage));
    backend->take_ops();
    ASSERT_TRUE(shell::set_theme(app, name));
    const std::vector<Op> actions = browser_actions();
    if (actions == std::vector<Op>{repaint(name)}) {
      on_start_page.push_back(name);
    } else {
      EXPECT_EQ(actions, std::vector<Op>{go(kGoogleHome)});
    }
  }

  // The start page takes from its address exactly the themes it is repainted with, in the picker's
  // order, and has colours for each; the toolbar has colours for every theme of its picker.
  EXPECT_EQ(groups(between(start, "const START_THEMES = [", "]"), R"re("([^"]*)")re"), on_start_page);
  EXPECT_EQ(colour_rules(start), std::set<std::string>(on_start_page.begin(), on_start_page.end()));
  EXPECT_EQ(colour_rules(toolbar), std::set<std::string>(picker.begin(), picker.end()));
}

}  // namespace
}  // namespace shelltest
