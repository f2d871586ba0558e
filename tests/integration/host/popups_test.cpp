// The new-window handler: deny opens nothing; allow opens a related view in a window of its own,
// sized from the page's wish within the screen, offset from its opener, titled after its page, with
// the program's icon. A page opens windows only in answer to the user.

#include <gdk/gdk.h>

#include "fixture_pages.h"
#include "harness.h"
#include "loopback_server.h"
#include "x11_input.h"

namespace hosttest {
namespace {

using host::Json;

constexpr int kOpenerX = 100, kOpenerY = 80;

struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
  return out << f.width << "x" << f.height << "+" << f.x << "+" << f.y;
}

GdkRectangle screen_work_area() {
  GdkRectangle area{};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  gdk_monitor_get_workarea(monitor ? monitor : gdk_display_get_monitor(display, 0), &area);
  return area;
}

// Where the window stands on the screen and how large it is, as the X server has it.
Frame frame_of(GtkWindow* window) {
  Frame f;
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (!native) return f;
  gdk_window_get_root_origin(native, &f.x, &f.y);
  f.width = gdk_window_get_width(native);
  f.height = gdk_window_get_height(native);
  return f;
}

class PopupsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    server_.serve("/opener.html",
                  "<!doctype html><title>Opener</title><style>body{margin:0}a{display:block;width:200px;"
                  "height:60px}</style><a id=blank href=/popup.html target=_blank>open</a>");
    server_.serve("/popup.html", "<!doctype html><title>Popup</title><p>popup</p>");
    server_.serve("/chain.html", "<!doctype html><title>Chain</title><p>chain</p>");
    server_.serve("/storm.html",
                  "<!doctype html><title>Storm</title><script>window.opened = 0;"
                  "for (let i = 0; i < 300; i++) if (window.open('/popup.html?' + i)) window.opened++;</script>");
    host::Context context = fixture_context({{"/index.html", page("<p>index</p>")}}, {});
    context.default_window_icons = {host::Icon{2, 2, std::vector<uint8_t>(16, 0xC0)}};
    host::gtk::GtkBackend::Options options;
    options.on_last_window_closed = [this] { ++last_window_closed_; };
    start(std::move(context), std::move(options));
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
    // Away from the screen's corner, so that an offset from it shows.
    main_ = toplevel_titled("main");
    ASSERT_NE(main_, nullptr);
    gtk_window_move(main_, kOpenerX, kOpenerY);
    ASSERT_TRUE(pump_until([&] { return frame_of(main_).x == kOpenerX && frame_of(main_).y == kOpenerY; }));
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

  static GtkWindow* window_of(WebKitWebView* view) { return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))); }
  static std::string title_of(GtkWindow* window) {
    const char* title = gtk_window_get_title(window);
    return title ? title : "";
  }

  // Where a window of this size should stand: offset from the opener, inside the work area.
  static Frame expected_frame(int width, int height) {
    const GdkRectangle area = screen_work_area();
    width = std::min(width, area.width);
    height = std::min(height, area.height);
    return Frame{std::max(std::min(kOpenerX + 40, area.x + area.width - width), area.x),
                 std::max(std::min(kOpenerY + 40, area.y + area.height - height), area.y), width, height};
  }

  LoopbackServer server_;
  std::optional<host::Window> window_;
  GtkWindow* main_ = nullptr;
  std::vector<std::string> requested_;
  std::vector<std::string> loads_;
  int last_window_closed_ = 0;
};

TEST_F(PopupsTest, ADeniedWindowOpensNothing) {
  const int before = toplevel_count();
  EXPECT_EQ(js("browser", "window.open('about:blank') === null"), true);
  EXPECT_EQ(js("browser", "window.open('data:text/html,x') === null"), true);
  // The handler is asked while `window.open` runs, so a refused window has nothing left to make.
  EXPECT_EQ(requested_, (std::vector<std::string>{"about:blank", "data:text/html,x"}));
  EXPECT_EQ(toplevel_count(), before);
}

struct SizeCase {
  std::string features;
  int width, height;  // before the work area's limit
};

TEST_F(PopupsTest, AWindowTakesTheSizeItsPageAsksForWithinTheScreenOffsetFromItsOpener) {
  const SizeCase cases[] = {
      {"", 1024, 768},                         // no wish: a browser's default
      {"width=320,height=240", 320, 240},      // the wish
      {"width=40,height=30", 200, 150},        // too small to use: the minimum
      {"width=9000,height=9000", 9000, 9000},  // larger than the screen: the work area
      {"width=500,left=0,top=0", 500, 600},    // the missing height is the opener's; where it stands is ours
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.features);
    const int before = toplevel_count();
    ASSERT_EQ(js("browser", "window.last = window.open('/popup.html', '', '" + c.features + "'); !!window.last"), true);
    ASSERT_TRUE(pump_until([&] { return popup_titled("Popup") != nullptr; }));
    GtkWindow* window = window_of(popup_titled("Popup"));
    const Frame expected = expected_frame(c.width, c.height);
    EXPECT_TRUE(pump_until([&] { return frame_of(window) == expected; }))
        << "the window is at " << frame_of(window) << ", not " << expected;
    ASSERT_EQ(js("browser", "window.last.close(); true"), true);
    ASSERT_TRUE(pump_until([&] { return toplevel_count() == before; }));
  }
}

TEST_F(PopupsTest, AWindowIsTitledAfterItsPageAndCarriesTheIcon) {
  ASSERT_EQ(js("browser", "window.last = window.open('/popup.html', '', 'width=320,height=240'); !!window.last"), true);
  ASSERT_TRUE(pump_until([&] { return popup_titled("Popup") != nullptr; }));
  GtkWindow* window = window_of(popup_titled("Popup"));
  EXPECT_TRUE(pump_until([&] { return title_of(window) == "Popup"; }));
  EXPECT_NE(gtk_window_get_icon(window), nullptr);

  ASSERT_EQ(js("browser", "window.last.document.title = 'Renamed'; true"), true);
  EXPECT_TRUE(pump_until([&] { return title_of(window) == "Renamed"; })) << title_of(window);
}

TEST_F(PopupsTest, ALinkToANewWindowClickedByTheUserOpensOneOfTheDefaultSize) {
  const int before = toplevel_count();
  GdkWindow* view_window = gtk_widget_get_window(GTK_WIDGET(gtk_bin_get_child(GTK_BIN(main_))));
  int x = 0, y = 0;
  gdk_window_get_origin(view_window, &x, &y);
  const Json middle = js("browser",
                         "(() => { const r = blank.getBoundingClientRect();"
                         " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()");
  ASSERT_TRUE(middle.is_array()) << middle;
  ASSERT_TRUE(x_click(x + middle[0].get<int>(), y + middle[1].get<int>(), 1));
  ASSERT_TRUE(pump_until([&] { return popup_titled("Popup") != nullptr; }));
  EXPECT_EQ(requested_, std::vector<std::string>{server_.url("/popup.html")});
  EXPECT_EQ(toplevel_count(), before + 1);
  GtkWindow* window = window_of(popup_titled("Popup"));
  const Frame expected = expected_frame(1024, 768);
  EXPECT_TRUE(pump_until([&] { return frame_of(window) == expected; }))
      << "the window is at " << frame_of(window) << ", not " << expected;
  EXPECT_TRUE(pump_until([&] { return title_of(window) == "Popup"; }));
}

TEST_F(PopupsTest, APageOpensNoWindowWithoutTheUsersGesture) {
  const int before = toplevel_count();
  ASSERT_TRUE(
      host::navigate_view(*host::lookup_view(app(), "browser"), base::parse_url(server_.url("/storm.html")).value()));
  ASSERT_TRUE(wait_loaded("browser", server_.url("/storm.html")));
  EXPECT_EQ(js("browser", "window.opened"), 0);
  EXPECT_EQ(requested_, std::vector<std::string>{});
  EXPECT_EQ(toplevel_count(), before);
}

TEST_F(PopupsTest, ClosingAWindowLeavesTheProgramAndItsOpenerRunning) {
  const int before = toplevel_count();
  ASSERT_EQ(js("browser", "window.last = window.open('/popup.html', '', 'width=320,height=240'); !!window.last"), true);
  ASSERT_TRUE(pump_until([&] { return popup_titled("Popup") != nullptr; }));
  gtk_window_close(window_of(popup_titled("Popup")));  // as the window manager's close button does
  ASSERT_TRUE(pump_until([&] { return toplevel_count() == before; }));
  // The opener learns of the close from its web process, after the loop has run past the closing
  // window's last work.
  EXPECT_TRUE(wait_js("browser", "window.last.closed"));
  EXPECT_EQ(js("browser", "document.title"), "Opener");
  EXPECT_EQ(last_window_closed_, 0);
  EXPECT_TRUE(host::lookup_window(app(), "main").has_value());
}

TEST_F(PopupsTest, AnAllowedWindowIsNoLabelledViewAndClosesWithItsPage) {
  const int before = toplevel_count();
  ASSERT_EQ(js("browser", "window.popup = window.open('/popup.html', '', 'width=320,height=240'); !!window.popup"),
            true);
  ASSERT_TRUE(pump_until([&] { return popup_titled("Popup") != nullptr; }));
  EXPECT_EQ(requested_, std::vector<std::string>{server_.url("/popup.html")});
  EXPECT_EQ(toplevel_count(), before + 1);

  // The pop-up is no labelled view: its loads are not the opener's.
  EXPECT_EQ(loads_, (std::vector<std::string>{server_.url("/opener.html"), server_.url("/opener.html")}));
  EXPECT_EQ(host::view_url(*host::lookup_view(app(), "browser")).value().href(), server_.url("/opener.html"));

  ASSERT_EQ(js("browser", "window.popup.close(); true"), true);
  EXPECT_TRUE(pump_until([&] { return toplevel_count() == before; }));
}

TEST_F(PopupsTest, APopupsOwnPopupsGoThroughTheSameHandler) {
  const int before = toplevel_count();
  ASSERT_EQ(js("browser", "window.chain = window.open('/chain.html'); !!window.chain"), true);
  ASSERT_TRUE(pump_until([&] { return popup_titled("Chain") != nullptr; }));
  // In the pop-up's own page, as a click there would.
  const std::string open = "window.open('/popup.html', '', 'width=300,height=200')";
  webkit_web_view_evaluate_javascript(popup_titled("Chain"), open.c_str(), static_cast<gssize>(open.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(pump_until([&] { return popup_titled("Popup") != nullptr; }));
  EXPECT_EQ(requested_, (std::vector<std::string>{server_.url("/chain.html"), server_.url("/popup.html")}));
  EXPECT_EQ(toplevel_count(), before + 2);
}

}  // namespace
}  // namespace hosttest
