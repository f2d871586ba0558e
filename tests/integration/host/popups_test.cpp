// The new-window handler: deny opens nothing; allow opens a related view in a window of its own.

#include <mutex>

#include "fixture_pages.h"
#include "harness.h"
#include "loopback_server.h"

namespace hosttest {
namespace {

using host::Json;

class PopupsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    server_.serve("/opener.html", "<!doctype html><title>Opener</title><p>opener</p>");
    server_.serve("/popup.html", "<!doctype html><title>Popup</title><p>popup</p>");
    server_.serve("/chain.html",
                  "<!doctype html><title>Chain</title><script>window.open('/popup.html', '', 'width=300,height=200');"
                  "</script>");
    start(fixture_context({{"/index.html", page("<p>index</p>")}}, {}));
    window_ = make_window();
    auto b = host::new_view_builder("browser", base::parse_url(server_.url("/opener.html")).value());
    host::set_view_data_folder(b, temp_ / "profile");
    host::set_view_new_window_handler(b, [this](const host::Url& address, const host::WindowFeatures&) {
      requested_.push_back(address.href());
      return address.scheme() == "http" ? host::NewWindowDecision::Allow : host::NewWindowDecision::Deny;
    });
    host::set_view_page_load_handler(b, [this](const host::View&, const host::Url& address, host::PageLoadPhase) {
      loads_.push_back(address.href());
    });
    add_view(*window_, std::move(b));
    EXPECT_TRUE(wait_loaded("browser", server_.url("/opener.html")));
  }

  // The web views of the pop-up windows, by the title of their page.
  static WebKitWebView* popup_titled(const std::string& title) {
    WebKitWebView* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
      if (child && WEBKIT_IS_WEB_VIEW(child)) {
        const char* t = webkit_web_view_get_title(WEBKIT_WEB_VIEW(child));
        if (t && title == t) found = WEBKIT_WEB_VIEW(child);
      }
    }
    g_list_free(all);
    return found;
  }

  LoopbackServer server_;
  std::optional<host::Window> window_;
  std::vector<std::string> requested_;
  std::vector<std::string> loads_;
};

TEST_F(PopupsTest, ADeniedWindowOpensNothing) {
  const int before = toplevel_count();
  EXPECT_EQ(js("browser", "window.open('about:blank') === null"), true);
  EXPECT_EQ(js("browser", "window.open('data:text/html,x') === null"), true);
  pump_for(300ms);
  EXPECT_EQ(requested_, (std::vector<std::string>{"about:blank", "data:text/html,x"}));
  EXPECT_EQ(toplevel_count(), before);
}

TEST_F(PopupsTest, AnAllowedWindowOpensSizedFromItsFeaturesAndClosesWithItsPage) {
  const int before = toplevel_count();
  ASSERT_EQ(js("browser", "window.popup = window.open('/popup.html', '', 'width=320,height=240'); !!window.popup"), true);
  ASSERT_TRUE(pump_until([&] { return popup_titled("Popup") != nullptr; }));
  EXPECT_EQ(requested_, std::vector<std::string>{server_.url("/popup.html")});
  EXPECT_EQ(toplevel_count(), before + 1);
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(popup_titled("Popup"))));
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);

  // The pop-up is no labelled view: its loads are not the opener's.
  EXPECT_EQ(loads_, (std::vector<std::string>{server_.url("/opener.html"), server_.url("/opener.html")}));
  EXPECT_EQ(host::view_url(*host::lookup_view(app(), "browser")).value().href(), server_.url("/opener.html"));

  ASSERT_EQ(js("browser", "window.popup.close(); true"), true);
  EXPECT_TRUE(pump_until([&] { return toplevel_count() == before; }));
}

TEST_F(PopupsTest, APopupsOwnPopupsGoThroughTheSameHandler) {
  const int before = toplevel_count();
  ASSERT_EQ(js("browser", "!!window.open('/chain.html')"), true);
  ASSERT_TRUE(pump_until([&] { return popup_titled("Popup") != nullptr; }));
  EXPECT_EQ(requested_, (std::vector<std::string>{server_.url("/chain.html"), server_.url("/popup.html")}));
  EXPECT_EQ(toplevel_count(), before + 2);
}

}  // namespace
}  // namespace hosttest
