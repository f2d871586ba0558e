// The extensions menu page: its one row for each display mode, the colours it takes over, and
// the ways it closes.

#include "page_fixture.h"

namespace pagetest {
namespace {

class ExtensionsMenuTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    open("extmenu", "extensions.html", {952, 40}, {320, 120});
  }
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (const auto& c : calls("menu_action")) out.push_back(c.args.value("action", "<missing>"));
    return out;
  }
};

TEST_F(ExtensionsMenuTest, TheRowFollowsTheDisplayMode) {
  struct Case {
    std::string mode, name, pin, icon;
  };
  const std::vector<Case> cases = {
      {"normal", "Obrinthal", "Pinned to toolbar", "img"},
      {"sneaky", "Obrinthal", "Not pinned", "img"},
      {"invisible", "Settings", "", "svg"},
      {"<b>new</b>", "Obrinthal", "Pinned to toolbar", "img"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(run_js("extmenu", "obRender(" + Json(c.mode).dump() + ", {})").ok);
    EXPECT_EQ(js("extmenu", "document.querySelectorAll('#list li').length"), 1);
    EXPECT_EQ(text("extmenu", "document.querySelector('#list .row-name').textContent"), c.name);
    EXPECT_EQ(text("extmenu", "(document.querySelector('#list .pin') || {title: ''}).title"), c.pin);
    EXPECT_EQ(text("extmenu", "document.querySelector('#list .row-icon').firstElementChild.localName"), c.icon);
  }
  // The product's logo loads under the page's policy.
  ASSERT_TRUE(run_js("extmenu", "obRender('normal', {})").ok);
  EXPECT_TRUE(wait_js("extmenu", "document.querySelector('#list img').naturalWidth > 0"));

  // Clicking the row asks to open the panel; nothing is asked before.
  EXPECT_EQ(count("menu_action"), 0);
  ASSERT_TRUE(run_js("extmenu", "document.querySelector('#list .row').click()").ok);
  ASSERT_TRUE(wait_count("menu_action", 1));
  EXPECT_EQ(actions(), std::vector<std::string>{"open"});
  EXPECT_EQ(calls("menu_action")[0].view, "extmenu");
}

TEST_F(ExtensionsMenuTest, TheMenuTakesTheToolbarColoursAndKeepsThemUntilReplaced) {
  const std::string card = "getComputedStyle(document.querySelector('.card'))";
  EXPECT_EQ(text("extmenu", card + ".backgroundColor"), "rgb(27, 27, 27)");
  ASSERT_TRUE(
      run_js("extmenu", "obRender('normal', {scheme: 'light', bg: '#f1f3f1', border: '#dce2dc', text: ''})").ok);
  EXPECT_EQ(text("extmenu", card + ".backgroundColor"), "rgb(241, 243, 241)");
  EXPECT_EQ(text("extmenu", "getComputedStyle(document.documentElement).colorScheme"), "light");
  // An empty value leaves the colour as it was.
  EXPECT_EQ(text("extmenu", "getComputedStyle(document.body).color"), "rgb(242, 242, 242)");
  // No colours: the colours stay, the scheme becomes dark.
  ASSERT_TRUE(run_js("extmenu", "obRender('normal', {})").ok);
  EXPECT_EQ(text("extmenu", card + ".backgroundColor"), "rgb(241, 243, 241)");
  EXPECT_EQ(text("extmenu", "getComputedStyle(document.documentElement).colorScheme"), "dark");
}

TEST_F(ExtensionsMenuTest, EscapeAndTheCloseButtonCloseTheMenu) {
  ASSERT_TRUE(run_js("extmenu", "obRender('normal', {})").ok);
  press("extmenu", "document.body", "Escape", "Escape");
  ASSERT_TRUE(wait_count("menu_action", 1));
  press("extmenu", "document.body", "a", "KeyA");
  ASSERT_TRUE(run_js("extmenu", "document.getElementById('close').click()").ok);
  // The page sends its commands in order, so an action for the letter would have come before the
  // close button's.
  ASSERT_TRUE(wait_count("menu_action", 2));
  EXPECT_EQ(actions(), (std::vector<std::string>{"close", "close"}));
}

TEST_F(ExtensionsMenuTest, OnlyARealFocusLossClosesTheMenu) {
  refuse("menu_action", "menu view missing");  // rejections are ignored by the page
  ASSERT_TRUE(run_js("extmenu", "obRender('normal', {})").ok);
  ASSERT_TRUE(host::focus_view(*host::lookup_view(app(), "extmenu")).ok());
  ASSERT_TRUE(wait_js("extmenu", "document.hasFocus()"));

  // The page checks a blur again on a timer; a later click of the row asks to open, and a close from
  // that check would have come before it.
  const std::string row = "document.querySelector('#list .row')";
  // A blur reported while the page still has the focus passes without closing.
  ASSERT_TRUE(run_js("extmenu", "window.dispatchEvent(new FocusEvent('blur'))").ok);
  click_later("extmenu", row);
  ASSERT_TRUE(wait_count("menu_action", 1));
  EXPECT_EQ(actions(), std::vector<std::string>{"open"});
  // A blur of an element inside the page is not the window's.
  ASSERT_TRUE(
      run_js("extmenu", "document.getElementById('close').focus(); document.getElementById('close').blur()").ok);
  click_later("extmenu", row);
  ASSERT_TRUE(wait_count("menu_action", 2));
  EXPECT_EQ(actions(), (std::vector<std::string>{"open", "open"}));

  // The focus really goes elsewhere in the application.
  open("toolbar", "index.html", {0, 0}, {1280, 44});
  ASSERT_TRUE(host::focus_view(*host::lookup_view(app(), "toolbar")).ok());
  ASSERT_TRUE(wait_count("menu_action", 3));
  EXPECT_EQ(actions(), (std::vector<std::string>{"open", "open", "close"}));
}

}  // namespace
}  // namespace pagetest
