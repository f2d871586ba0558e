// Windows: title, icon, sizes in physical pixels, events, and focus as GTK keeps it, except that a
// held global shortcut (an active key grab) does not count as losing it.

#include <cstdlib>

#include "fixture_pages.h"
#include "harness.h"
#include "x11_input.h"

namespace hosttest {
namespace {

using host::WindowEventKind;

class WindowsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    host::Context context = fixture_context({{"/index.html", page("<p>index</p>")}}, {});
    // Two sizes, and one image whose bytes do not fill its size.
    context.default_window_icons = {host::Icon{2, 2, std::vector<uint8_t>(16, 0xFF)},
                                    host::Icon{4, 4, std::vector<uint8_t>(64, 0xFF)},
                                    host::Icon{8, 8, std::vector<uint8_t>(64, 0xFF)}};
    host::gtk::GtkBackend::Options options;
    options.on_last_window_closed = [this] { last_closed_ = true; };
    start(std::move(context), std::move(options));
  }

  host::Window watched(const std::string& label) {
    auto w = make_window(label, {640, 480});
    host::on_window_event(w, [this](const host::Window& window, const host::WindowEvent& e) {
      events_.push_back({window.label(), e});
    });
    return w;
  }
  bool saw(const std::string& label, WindowEventKind kind) {
    for (const auto& [l, e] : events_)
      if (l == label && e.kind == kind) return true;
    return false;
  }
  static void focus(const std::string& title) { x_focus(toplevel_titled(title)); }

  std::vector<std::pair<std::string, host::WindowEvent>> events_;
  bool last_closed_ = false;
};

TEST_F(WindowsTest, TitleIconAndPhysicalSize) {
  auto w = make_window("main", {640, 480});
  GtkWindow* gw = toplevel_titled("main");
  ASSERT_NE(gw, nullptr);
  std::vector<int> widths;
  GList* icons = gtk_window_get_icon_list(gw);
  for (GList* i = icons; i != nullptr; i = i->next) widths.push_back(gdk_pixbuf_get_width(GDK_PIXBUF(i->data)));
  g_list_free(icons);
  EXPECT_EQ(widths, (std::vector<int>{2, 4}));
  ASSERT_TRUE(host::set_window_title(w, "Renamed – ü").ok());
  EXPECT_STREQ(gtk_window_get_title(gw), "Renamed – ü");
  auto size = host::window_inner_size(w);
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->width, 640u);
  EXPECT_EQ(size->height, 480u);
  EXPECT_FALSE(host::window_inner_size(host::Window(app(), "nowhere")).ok());
  EXPECT_FALSE(host::set_window_title(host::Window(app(), "nowhere"), "x").ok());
}

TEST_F(WindowsTest, ResizingMovingAndFocusAreReported) {
  auto main = watched("main");
  auto other = watched("other");
  pump_for(200ms);
  events_.clear();

  gtk_window_resize(toplevel_titled("main"), 500, 400);
  ASSERT_TRUE(pump_until([&] { return saw("main", WindowEventKind::Resized); }));
  for (const auto& [l, e] : events_) {
    if (e.kind == WindowEventKind::Resized) {
      EXPECT_EQ(std::make_pair(e.size.width, e.size.height), std::make_pair(500u, 400u));
    }
  }
  gtk_window_move(toplevel_titled("main"), 50, 60);
  EXPECT_TRUE(pump_until([&] { return saw("main", WindowEventKind::Moved); }));

  focus("main");
  ASSERT_TRUE(pump_until([&] { return host::window_is_focused(main).value(); }));
  EXPECT_TRUE(saw("main", WindowEventKind::Focused));
  focus("other");
  ASSERT_TRUE(pump_until([&] { return !host::window_is_focused(main).value(); }));
  EXPECT_TRUE(saw("main", WindowEventKind::Unfocused));
  EXPECT_TRUE(pump_until([&] { return host::window_is_focused(other).value(); }));
  EXPECT_FALSE(saw("other", WindowEventKind::Resized));
}

TEST_F(WindowsTest, HoldingAGrabbedKeyKeepsTheFocus) {
  auto main = watched("main");
  focus("main");
  ASSERT_TRUE(pump_until([&] { return host::window_is_focused(main).value(); }));
  events_.clear();

  // A global shortcut as the hotkey service makes it: a passive grab on the root window.
  RootKeyGrab grab("F9");
  ASSERT_EQ(std::system("xdotool keydown F9"), 0);
  // GTK itself now counts the window inactive; the host does not.
  ASSERT_TRUE(pump_until([&] { return !gtk_window_is_active(toplevel_titled("main")); }));
  EXPECT_TRUE(host::window_is_focused(main).value());
  ASSERT_EQ(std::system("xdotool keyup F9"), 0);
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(toplevel_titled("main")); }));
  EXPECT_TRUE(host::window_is_focused(main).value());
  EXPECT_FALSE(saw("main", WindowEventKind::Unfocused));
}

TEST_F(WindowsTest, ClosingAWindowTakesItsViewsAndTheLastOneEndsTheApplication) {
  auto main = watched("main");
  auto other = watched("other");
  add_page(main, "page", "index.html");
  add_page(other, "elsewhere", "index.html");

  gtk_window_close(toplevel_titled("other"));
  ASSERT_TRUE(pump_until([&] { return saw("other", WindowEventKind::Destroyed); }));
  EXPECT_TRUE(saw("other", WindowEventKind::CloseRequested));
  EXPECT_FALSE(host::lookup_window(app(), "other"));
  EXPECT_FALSE(host::lookup_view(app(), "elsewhere"));
  EXPECT_TRUE(host::lookup_view(app(), "page"));
  EXPECT_FALSE(last_closed_);

  gtk_window_close(toplevel_titled("main"));
  EXPECT_TRUE(pump_until([&] { return last_closed_; }));
  EXPECT_FALSE(host::lookup_view(app(), "page"));
}

}  // namespace
}  // namespace hosttest
