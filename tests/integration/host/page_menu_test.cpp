// The page menu: the program's own pages show no navigation items (their text fields keep the
// editing ones), while the browser area keeps the engine's whole menu, on the start page too.

#include <gdk/gdk.h>

#include <algorithm>

#include "fixture_pages.h"
#include "harness.h"
#include "x11_input.h"

namespace hosttest {
namespace {

using host::Json;

// The navigation items of the engine's menu; a menu counts as navigating when any one of these
// appears in it.
constexpr WebKitContextMenuAction kNavigation[] = {
    WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
    WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT};

// One right-click and its expected menu: shown says whether the test's handler saw a menu at all,
// navigates whether any kNavigation item is in it, pastes whether Paste is.
struct MenuCase {
  std::string what;
  std::string view;
  std::string element;  // the id of the element right-clicked, or empty for the page's empty part
  bool shown;
  bool navigates;
  bool pastes;
};

class PageMenuTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const std::string body = "<input id=field style='position:absolute;left:10px;top:10px;width:200px;height:24px'>";
    start(fixture_context({{"/index.html", page(body)}, {"/start.html", page("<p>start</p>")}}, {}));
    auto window = make_window();
    // The toolbar takes the top 400×100 and the browser area the 400×200 below it, so both views
    // sit side by side in the same window.
    add_page(window, "toolbar", "index.html", {0, 0}, {400, 100});
    std::filesystem::create_directories(temp_ / "extensions");
    auto browser = host::new_view_builder("browser", std::string("start.html"));
    host::set_view_data_folder(browser, temp_ / "web");
    host::set_view_extensions_folder(browser, temp_ / "extensions");
    host::set_view_kind(browser, host::ViewKind::Web);
    add_view(window, std::move(browser), {0, 100}, {400, 200});
    ASSERT_TRUE(wait_js("toolbar", "document.readyState === 'complete' && !!document.getElementById('field')"));
    ASSERT_TRUE(wait_js("browser", "document.readyState === 'complete'"));

    // The test's own handler runs after the host's and sees what the host left; it keeps the menu
    // from opening. The emission hook counts every right-click that reached the engine's signal.
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(toplevel_titled("main")))));
    // views_ keeps the container's order, and right_click takes index 0 for the toolbar and 1 for
    // the browser, so the toolbar must be added first.
    for (GList* l = children; l; l = l->next) {
      auto* view = WEBKIT_WEB_VIEW(l->data);
      views_.push_back(view);
      g_signal_connect(view, "context-menu", G_CALLBACK(&PageMenuTest::record), this);
    }
    g_list_free(children);
    hook_ = g_signal_add_emission_hook(g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW), 0, &PageMenuTest::count,
                                       this, nullptr);
  }

  // The emission hook is class-wide and holds `this`, so it must be removed before the fixture
  // goes, or later emissions would write into a dead object.
  void TearDown() override {
    g_signal_remove_emission_hook(g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW), hook_);
    HostTest::TearDown();
  }

  // If the host stops the signal, this handler never runs and shown_ stays empty, which is how a
  // suppressed menu is told apart from an empty one. Returning TRUE keeps the menu from opening.
  static gboolean record(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer self) {
    auto& shown = static_cast<PageMenuTest*>(self)->shown_;
    shown.emplace();
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
      shown->push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(l->data)));
    return TRUE;
  }

  // Returning TRUE keeps the hook installed; in GLib, FALSE would remove it after the first
  // right-click.
  static gboolean count(GSignalInvocationHint*, guint, const GValue*, gpointer self) {
    ++static_cast<PageMenuTest*>(self)->emissions_;
    return TRUE;
  }

  // Right-clicks the element of the view (or a point of the page away from every element).
  void right_click(const std::string& label, const std::string& element) {
    // Any label other than "toolbar" takes the browser view.
    WebKitWebView* view = views_.at(label == "toolbar" ? 0 : 1);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &x, &y);
    GtkAllocation at;
    gtk_widget_get_allocation(GTK_WIDGET(view), &at);
    // A view with its own GDK window already has its origin at its corner; without one, the
    // allocation gives its place inside the parent's window.
    if (gtk_widget_get_has_window(GTK_WIDGET(view))) at.x = at.y = 0;
    // The default point lies away from every element: in the toolbar, the field spans x 10 to 210
    // and y 10 to 34, so (300, 70) misses it.
    int px = 300, py = 70;
    if (!element.empty()) {
      const Json middle = js(label, "(() => { const r = document.getElementById('" + element +
                                        "').getBoundingClientRect(); return [Math.round(r.left + r.width / 2),"
                                        " Math.round(r.top + r.height / 2)]; })()");
      ASSERT_TRUE(middle.is_array()) << middle;
      px = middle[0].get<int>();
      py = middle[1].get<int>();
    }
    // Button 3 is the right button.
    ASSERT_TRUE(x_click(x + at.x + px, y + at.y + py, 3));
  }

  std::vector<WebKitWebView*> views_;
  gulong hook_ = 0;
  int emissions_ = 0;
  std::optional<std::vector<WebKitContextMenuAction>> shown_;
};

TEST_F(PageMenuTest, OwnPagesShowNoNavigationAndTheBrowserAreaItsWholeMenu) {
  const MenuCase cases[] = {
      {"the toolbar's empty part", "toolbar", "", false, false, false},
      {"the toolbar's text field", "toolbar", "field", true, false, true},
      {"the browser area on the start page", "browser", "", true, true, false},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = emissions_;
    shown_.reset();
    right_click(c.view, c.element);
    // The test waits on the emission count, not on shown_, because a suppressed menu never sets
    // shown_.
    ASSERT_TRUE(pump_until([&] { return emissions_ > before; }));
    ASSERT_EQ(shown_.has_value(), c.shown);
    if (!shown_) continue;
    const auto has = [&](WebKitContextMenuAction a) {
      return std::find(shown_->begin(), shown_->end(), a) != shown_->end();
    };
    EXPECT_EQ(std::any_of(std::begin(kNavigation), std::end(kNavigation), has), c.navigates);
    EXPECT_EQ(has(WEBKIT_CONTEXT_MENU_ACTION_PASTE), c.pastes);
    // A shown menu must keep at least one item.
    EXPECT_FALSE(shown_->empty());
  }
}

}  // namespace
}  // namespace hosttest
