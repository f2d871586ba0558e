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
                  "height:60px}</style><a id=blank href=/popup.html target=_blank>open</a>"
                  "<a id=file href=/file.bin target=_blank>file</a>");
    server_.serve("/popup.html", "<!doctype html><title>Popup</title><p>popup</p>");
    server_.serve("/chain.html", "<!doctype html><title>Chain</title><p>chain</p>");
    server_.serve_attachment("/file.bin", "file.bin", std::string(4096, 'f'));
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

  WebKitWebView* browser_view() const {
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(main_))));
    auto* view = WEBKIT_WEB_VIEW(children->data);
    g_list_free(children);
    return view;
  }

  // Clicks the middle of the opener page's element `id` with `button`, as the user does.
  void click_element(const std::string& id, int button) {
    GtkWidget* view = GTK_WIDGET(browser_view());
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(view), &x, &y);
    if (!gtk_widget_get_has_window(view)) {
      GtkAllocation at;
      gtk_widget_get_allocation(view, &at);
      x += at.x;
      y += at.y;
    }
    const Json middle =
        js("browser", "(() => { const r = document.getElementById('" + id +
                          "').getBoundingClientRect();"
                          " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()");
    ASSERT_TRUE(middle.is_array()) << middle;
    ASSERT_TRUE(x_click(x + middle[0].get<int>(), y + middle[1].get<int>(), button));
  }

  // The page menu's "Open Link in New Window" on the link, chosen as the user does: a right click on
  // the link, then the item, which the test leaves alone in the menu so that the keyboard finds it.
  void open_link_from_page_menu() {
    const gulong keep_only = g_signal_connect(
        browser_view(), "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean {
          WebKitContextMenuItem* wanted = nullptr;
          for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
            if (webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(l->data)) ==
                WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW)
              wanted = WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(l->data));
          webkit_context_menu_remove_all(menu);
          if (wanted) webkit_context_menu_append(menu, wanted);
          if (wanted) g_object_unref(wanted);
          return FALSE;
        }),
        nullptr);
    const int before = toplevel_count();
    click_element("blank", 3);
    const bool shown = pump_until([&] { return toplevel_count() > before; });
    g_signal_handler_disconnect(browser_view(), keep_only);
    ASSERT_TRUE(shown) << "no page menu";
    ASSERT_EQ(std::system("xdotool key --delay 100 Down Return"), 0);
  }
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

  // Counts the downloads and the going of the views they started in.
  static gboolean on_download(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    auto* self = static_cast<PopupsTest*>(data);
    ++self->downloads_started_;
    auto* download = WEBKIT_DOWNLOAD(g_value_get_object(&params[1]));
    if (WebKitWebView* view = webkit_download_get_web_view(download))
      g_signal_connect_swapped(view, "destroy", G_CALLBACK(&PopupsTest::on_download_view_gone), self);
    return TRUE;
  }
  static void on_download_view_gone(PopupsTest* self, GtkWidget*) { ++self->download_views_closed_; }

  obtest::LoopbackServer server_;
  std::optional<host::Window> window_;
  GtkWindow* main_ = nullptr;
  std::vector<std::string> requested_;
  std::vector<std::string> loads_;
  int last_window_closed_ = 0;
  int downloads_started_ = 0;
  int download_views_closed_ = 0;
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
  std::string open;   // the body of a script that opens a window showing /popup.html and returns it;
                      // empty: the page menu's "Open Link in New Window" on the link to it
  int width, height;  // before the work area's limit
};

TEST_F(PopupsTest, AWindowTakesTheSizeItsPageAsksForWithinTheScreenOffsetFromItsOpener) {
  const SizeCase cases[] = {
      {"return window.open('/popup.html', '', '')", 1024, 768},                         // no wish: a browser's default
      {"return window.open('/popup.html', '', 'width=320,height=240')", 320, 240},      // the wish
      {"return window.open('/popup.html', '', 'width=40,height=30')", 200, 150},        // too small to use
      {"return window.open('/popup.html', '', 'width=9000,height=9000')", 9000, 9000},  // larger than the screen
      // The missing height is the opener's; where it stands is ours.
      {"return window.open('/popup.html', '', 'width=500,left=0,top=0')", 500, 600},
      // The user's choice in the page menu names no size: a browser's default.
      {"", 1024, 768},
      // A blank window, as sign-in pages open one, then given its address or written into.
      {"const w = window.open(); w.location.href = '/popup.html'; return w", 1024, 768},
      {"const w = window.open('', '', 'width=320,height=240'); w.location.href = '/popup.html'; return w", 320, 240},
      {"const w = window.open(); w.document.write('<title>Popup</title><p>written</p>'); w.document.close(); return w",
       1024, 768},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.open.empty() ? "the page menu" : c.open);
    const int before = toplevel_count();
    if (c.open.empty())
      open_link_from_page_menu();
    else
      ASSERT_EQ(js("browser", "window.last = (() => { " + c.open + " })(); !!window.last"), true);
    ASSERT_TRUE(pump_until([&] { return popup_titled("Popup") != nullptr; }));
    GtkWindow* window = window_of(popup_titled("Popup"));
    const Frame expected = expected_frame(c.width, c.height);
    EXPECT_TRUE(pump_until([&] { return frame_of(window) == expected; }))
        << "the window is at " << frame_of(window) << ", not " << expected;
    // Titled after its page, whichever way the page came into it.
    EXPECT_TRUE(pump_until([&] { return title_of(window) == "Popup"; })) << title_of(window);
    if (c.open.empty())
      gtk_window_close(window);  // as the window manager's close button does
    else
      ASSERT_EQ(js("browser", "window.last.close(); true"), true);
    ASSERT_TRUE(pump_until([&] { return toplevel_count() == before; }));
  }
}

// A window whose first page turns out to be a file to save would stay blank: it closes once its load
// has become a download, and the opener stays as it was.
TEST_F(PopupsTest, AWindowWhoseFirstLoadBecomesADownloadCloses) {
  struct DownloadCase {
    std::string what;
    std::string open;  // the body of a script that opens the window; empty: a click on the link
  };
  const DownloadCase cases[] = {
      {"a link to a new window, clicked", ""},
      {"a script's window", "window.open('/file.bin')"},
      {"a blank window given the file's address", "window.open().location.href = '/file.bin'"},
  };
  // Before the host's own handler, which may close the view.
  const guint signal = g_signal_lookup("download-started", WEBKIT_TYPE_WEB_CONTEXT);
  const gulong hook = g_signal_add_emission_hook(signal, 0, &PopupsTest::on_download, this, nullptr);
  for (const DownloadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = toplevel_count();
    const int started = downloads_started_, closed = download_views_closed_;
    if (c.open.empty())
      click_element("file", 1);
    else
      ASSERT_EQ(js("browser", "(() => { " + c.open + " })(); true"), true);
    EXPECT_TRUE(pump_until([&] { return download_views_closed_ > closed; })) << "the window stays";
    EXPECT_EQ(downloads_started_, started + 1);
    EXPECT_TRUE(pump_until([&] { return toplevel_count() == before; }));
    EXPECT_EQ(js("browser", "document.title"), "Opener");
  }
  g_signal_remove_emission_hook(signal, hook);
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
  click_element("blank", 1);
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
