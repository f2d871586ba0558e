// The start page: the grid of study sites, the filter the user types into, where Enter leads,
// and the theme taken from the page's address.

#include "loopback_server.h"
#include "page_fixture.h"

namespace pagetest {
namespace {

// Opens start.html in a view named "browser" and reads the page's state back through script. Each
// test calls open_start itself, so a test can set up a loopback server before the page loads.
class StartPageTest : public PageTest {
 protected:
  // The start page in the browser area, a view of web pages as the program makes it.
  void open_start(const std::string& fragment = "") {
    auto b = host::new_view_builder("browser", "start.html" + fragment);
    host::set_view_kind(b, host::ViewKind::Web);
    add_view(*window_, std::move(b), {0, 0}, {1280, 800});
    // The wait compares the full address, fragment included, so a load that dropped the fragment
    // would not count as loaded.
    ASSERT_TRUE(wait_loaded("browser", "obrinthal://app/start.html" + fragment));
  }
  // Types `term` into the search field the way an input event reports it.
  void type(const std::string& term) {
    // Setting value from script fires no input event, so one is dispatched by hand; without it the
    // filter's listener would never run and the grid would stay whole. Json(term).dump() turns the
    // term into a quoted, escaped script string, so terms with spaces or accents such as "  españa
    // " arrive exactly as given.
    ASSERT_TRUE(run_js("browser", "{ const q = document.getElementById('q'); q.value = " + Json(term).dump() +
                                      "; q.dispatchEvent(new Event('input')); }")
                    .ok);
  }
  // Only tiles with at least one client rect count. A filtered-out tile stays in the list but is
  // not rendered, so counting the li elements alone would not show the filter.
  Json visible_names() {
    return js("browser",
              "Array.from(document.querySelectorAll('#sites li')).filter(li => "
              "li.getClientRects().length > 0).map(li => li.querySelector('.tile-name').textContent)");
  }
};

// The expected order ignores case: "CK-12" follows "Cerebriti" ("ce" before "ck"), and
// "itslearning" sits between "Inspera Assessment" and "IXL". A plain code-point sort would put
// every lower-case name after all the capitalised ones.
TEST_F(StartPageTest, TheGridListsEverySiteInNameOrder) {
  open_start();
  const Json expected = {"ALEKS",
                         "Blackboard Learn",
                         "BlinkLearning",
                         "Blooket",
                         "Canvas LMS",
                         "Cengage MindTap",
                         "Cerebriti",
                         "CK-12",
                         "ClassMarker",
                         "Clickedu",
                         "D2L Brightspace",
                         "DeltaMath",
                         "Edpuzzle",
                         "Educake",
                         "EducaMadrid",
                         "Educaplay",
                         "EureQuiz",
                         "Exam.net",
                         "Formative",
                         "Genially",
                         "Gimkit",
                         "Google Classroom",
                         "Google Forms",
                         "H5P",
                         "ILIAS",
                         "Inspera Assessment",
                         "itslearning",
                         "IXL",
                         "Jotform",
                         "Kahoot!",
                         "Kartable",
                         "Khan Academy",
                         "LaboMEP (Sésamath)",
                         "Liveworksheets",
                         "Macmillan Achieve",
                         "Mathspace",
                         "McGraw Hill Connect",
                         "Microsoft Forms",
                         "Moodle",
                         "Nearpod",
                         "Numbas",
                         "OpenOlat",
                         "Otava Nova",
                         "Pear Assessment",
                         "Pearson MyLab & Mastering",
                         "Peda.net",
                         "Pix",
                         "Pronote",
                         "ProProfs Quiz Maker",
                         "Qridi",
                         "Quizinière",
                         "Quizlet",
                         "QuizTest",
                         "Quizy",
                         "Sanoma Pro",
                         "Schoology",
                         "Showbie",
                         "Smartick",
                         "Socrative",
                         "Stud.IP",
                         "Studeo",
                         "Testmoz",
                         "Typeform",
                         "Wayground (Quizizz)",
                         "WeBWorK",
                         "WileyPLUS",
                         "WISEflow",
                         "Wooclap"};
  EXPECT_EQ(visible_names(), expected);
  // With no filter the count reads "N sites"; once a filter is in force it becomes "M of N", as
  // the next test shows.
  EXPECT_EQ(text("browser", "document.getElementById('count').textContent"), "68 sites");
  EXPECT_FALSE(shown("browser", "empty"));
  // The search field has focus as soon as the page loads.
  EXPECT_EQ(js("browser", "document.activeElement === document.getElementById('q')"), true);
  // A tile opens its site in the same view and names its host.
  EXPECT_EQ(text("browser", "document.querySelector('#sites a').getAttribute('href')"), "https://www.aleks.com/");
  EXPECT_EQ(text("browser", "document.querySelector('#sites a').title"), "www.aleks.com");
  EXPECT_EQ(text("browser", "document.querySelector('#sites a').target"), "");
}

// Traced cases: "SUOMI" matches 5, so case is ignored; "  españa " matches the same 11 as "spain",
// so the term is trimmed and region words cover both languages; "espana" matches 0, so accents are
// not folded. An empty or blank term restores "68 sites" and hides the empty message.
TEST_F(StartPageTest, TheFilterFindsSitesByNameHostAndRegionWords) {
  open_start();
  struct Case {
    std::string term;
    int matching;
    std::string count;
  };
  const std::vector<Case> cases = {
      {"spain", 11, "11 of 68"},    {"SUOMI", 5, "5 of 68"},       {"nordic", 4, "4 of 68"}, {"dach", 3, "3 of 68"},
      {"sverige", 1, "1 of 68"},    {"  españa ", 11, "11 of 68"}, {"espana", 0, "0 of 68"}, {"sesamath", 1, "1 of 68"},
      {"quizinière", 1, "1 of 68"}, {"zzzz", 0, "0 of 68"},        {"", 68, "68 sites"},     {"   ", 68, "68 sites"},
  };
  // Every case reuses the same page. type() replaces the whole field value, so one case's term
  // never adds to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.term + "]");
    type(c.term);
    EXPECT_EQ(visible_names().size(), static_cast<size_t>(c.matching));
    EXPECT_EQ(text("browser", "document.getElementById('count').textContent"), c.count);
    // The empty-state element is shown exactly when no tile matches.
    EXPECT_EQ(shown("browser", "empty"), c.matching == 0);
  }
  // The name "Exam.net" does not contain "sverige", so this match comes from the site's host or
  // region words, not its name.
  type("sverige");
  EXPECT_EQ(visible_names(), Json::array({"Exam.net"}));
  // "espana" matched nothing above, so accents are not folded; this unaccented term must therefore
  // match through the site's host or region words, not the accented name.
  type("sesamath");
  EXPECT_EQ(visible_names(), Json::array({"LaboMEP (Sésamath)"}));
}

TEST_F(StartPageTest, EnterOpensAddressesAndSearchesForEverythingElse) {
  open_start();
  const std::string search = "https://www.google.com/search?q=";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"example.org", "https://example.org"},
      {"  example.org  ", "https://example.org"},
      {"example.org/a b", search + "example.org%2Fa%20b"},
      {"javascript:alert(1)", search + "javascript%3Aalert(1)"},
      {"file:///etc/passwd", search + "file%3A%2F%2F%2Fetc%2Fpasswd"},
      {"localhost:3000", search + "localhost%3A3000"},
      {"HTTP://EXAMPLE.COM", "http://example.com/"},
      {"https://Example.org/Path?x=1", "https://example.org/Path?x=1"},
      {"a b", search + "a%20b"},
      {"c++ & more", search + "c%2B%2B%20%26%20more"},
      {"", ""},
      {"   ", ""},
  };
  // The input is streamed on failure because the address list alone does not show which case
  // failed.
  for (const auto& [input, target] : cases)
    EXPECT_EQ(js("browser", "submitTarget(" + Json(input).dump() + ")"), target) << input;
}

// The server is local to this test, so its request count covers only this test's submit.
TEST_F(StartPageTest, SubmittingNavigatesTheViewItselfAndEmptyInputStays) {
  obtest::LoopbackServer server;
  server.serve("/site", "<title>site</title><p>site</p>");
  open_start();
  // requestSubmit runs the form's submit event, so the page's own handler decides; form.submit()
  // would skip that event. An empty field must leave the page where it is.
  ASSERT_TRUE(run_js("browser", "document.getElementById('search').requestSubmit()").ok);
  // This gives a wrongly started navigation time to show before the address is checked.
  hosttest::pump_for(300ms);
  EXPECT_EQ(js("browser", "location.href"), "obrinthal://app/start.html");

  ASSERT_TRUE(run_js("browser", "document.getElementById('q').value = " + Json(server.url("/site")).dump() +
                                    "; document.getElementById('search').requestSubmit()")
                  .ok);
  EXPECT_TRUE(wait_loaded("browser", server.url("/site")));
  // Exactly one request shows the submit loaded the site once, and in this view, since the wait
  // above watches "browser".
  EXPECT_EQ(server.requests("/site"), 1);
}

// Only exact lower-case names the page knows are applied. "Nord" with a capital, an empty value
// and "google" all fall back to light. "#x=1&theme=gruvbox" shows the fragment is read as
// &-separated key=value pairs.
TEST_F(StartPageTest, TheThemeComesFromTheAddressFragment) {
  struct Case {
    std::string fragment, theme, background;
  };
  const std::vector<Case> cases = {
      {"", "light", "rgb(250, 251, 249)"},
      {"#theme=nord", "nord", "rgb(46, 52, 64)"},
      {"#theme=google", "light", "rgb(250, 251, 249)"},
      {"#theme=Nord", "light", "rgb(250, 251, 249)"},
      {"#theme=", "light", "rgb(250, 251, 249)"},
      {"#x=1&theme=gruvbox", "gruvbox", "rgb(40, 40, 40)"},
  };
  open_start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fragment);
    // A fresh load each time: the theme is read once, before the page is first shown.
    ASSERT_TRUE(
        host::navigate_view(*host::lookup_view(app(), "browser"), base::parse_url("obrinthal://app/index.html").value())
            .ok());
    ASSERT_TRUE(wait_loaded("browser", "obrinthal://app/index.html"));
    ASSERT_TRUE(host::navigate_view(*host::lookup_view(app(), "browser"),
                                    base::parse_url("obrinthal://app/start.html" + c.fragment).value())
                    .ok());
    ASSERT_TRUE(wait_loaded("browser", "obrinthal://app/start.html" + c.fragment));
    // Both the data-theme attribute and the computed background are checked, so a theme name set
    // without its styles would fail.
    EXPECT_EQ(text("browser", "document.documentElement.dataset.theme"), c.theme);
    EXPECT_EQ(text("browser", "getComputedStyle(document.body).backgroundColor"), c.background);
  }
}

// No favicon can load here, so every tile must fall back to its letter.
TEST_F(StartPageTest, OfflineEachTileShowsTheFirstLetterOfItsName) {
  open_start();
  // The first tiles are on screen, so their favicons are asked for at once and fail offline.
  ASSERT_TRUE(wait_js("browser", "document.querySelector('#sites .tile-icon').textContent === 'A'"));
  // The letter takes the failed image's place in its tile; other tiles' images fail in their own time.
  EXPECT_EQ(js("browser", "document.querySelector('#sites .tile-icon').querySelector('img') === null"), true);
  // The second tile is waited for on its own, because its image fails independently of the first.
  EXPECT_TRUE(wait_js("browser", "document.querySelectorAll('#sites .tile-icon')[1].textContent === 'B'"));
  // Only the text of the favicon address is checked: size 64 and the tile's host as the domain. No
  // request is made.
  EXPECT_EQ(text("browser", "faviconUrl('www.blackboard.com')"),
            "https://www.google.com/s2/favicons?sz=64&domain=www.blackboard.com");
}

}  // namespace
}  // namespace pagetest
