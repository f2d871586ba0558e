// Keys typed into views in the real engine, pressed through XTest with xdotool: each key reaches
// the page of the view that had the focus when it was typed, once, also when that page hides its
// own view on the key, as a menu does on Escape.

#include <cstdlib>
#include <string>

#include "fixture_pages.h"
#include "harness.h"
#include "x11_input.h"

namespace hosttest {
namespace {

using host::Json;

// Every page records the keys it sees; Escape asks the host to hide the page's own view, which
// gives the focus back to the view that had it before.
const std::string kKeysPage = page(
    "<script>window.keys = [];"
    "document.addEventListener('keydown', (e) => {"
    "  window.keys.push(e.key);"
    "  if (e.key === 'Escape') window.__obDesktopHost.invoke('hide_me', {}).catch(() => {});"
    "});</script>");

class ViewKeysTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    start(fixture_context({{"/keys.html", kKeysPage}}, grant({{"hide_me", {"menu"}}})), [](host::Call& call) {
      if (call.command != "hide_me") return false;
      const host::Status hidden = host::hide_view(host::View(call.app, call.view_label));
      host::resolve_command(call, hidden.ok() ? host::Result<Json>(Json()) : host::Result<Json>(hidden.error()));
      return true;
    });
    window_ = make_window("main", {600, 400});
    add_page(*window_, "base", "keys.html", {0, 0}, {600, 400});
    add_page(*window_, "menu", "keys.html", {300, 40}, {280, 120});
  }

  static void press(const char* key) { ASSERT_EQ(std::system((std::string("xdotool key ") + key).c_str()), 0) << key; }
  Json keys(const std::string& label) { return js(label, "window.keys"); }

  std::optional<host::Window> window_;
};

TEST_F(ViewKeysTest, AKeyReachesTheFocusedPageOnceAlsoWhenThePageHidesItsViewOnIt) {
  ASSERT_TRUE(wait_loaded("base", "obrinthal://app/keys.html"));
  ASSERT_TRUE(wait_loaded("menu", "obrinthal://app/keys.html"));
  GtkWindow* toplevel = toplevel_titled("main");
  x_focus(toplevel);
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(toplevel); }));
  GtkWidget* menu_widget = view_widgets(toplevel).at(1);
  const host::View base(app(), "base"), menu(app(), "menu");
  ASSERT_TRUE(host::focus_view(base).ok());

  // Shown and focused again and again, as a menu is opened: the first key of each showing reaches
  // the menu's page, Escape hides the menu, and what is typed next reaches the page below, which
  // never sees the Escape as well.
  Json menu_saw = Json::array(), base_saw = Json::array();
  constexpr int kShowings = 5;
  for (int showing = 1; showing <= kShowings; ++showing) {
    SCOPED_TRACE("showing " + std::to_string(showing));
    ASSERT_TRUE(host::show_view(menu).ok());
    ASSERT_TRUE(host::focus_view(menu).ok());
    press("x");
    menu_saw.push_back("x");
    ASSERT_TRUE(pump_until([&] { return keys("menu") == menu_saw; })) << keys("menu").dump();
    // The page below has seen what the engine passed on from the last Escape by now: both pages
    // share one web process, which takes their keys in order.
    ASSERT_EQ(keys("base"), base_saw);
    if (showing == kShowings) break;
    press("Escape");
    menu_saw.push_back("Escape");
    ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_visible(menu_widget); }));
    press("y");
    base_saw.push_back("y");
    ASSERT_TRUE(pump_until([&] { return keys("base") == base_saw; })) << keys("base").dump();
  }
}

}  // namespace
}  // namespace hosttest
