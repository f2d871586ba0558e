// Windows: title, icon, sizes in physical pixels, events, and focus as GTK keeps it, except that a
// held global shortcut (an active key grab) does not count as losing it.

#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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
  // The focus as another thread learns it while the main loop stands still: it must not need the
  // main thread. Nothing when no answer came (the question waits for a main loop that never runs).
  std::optional<base::Result<bool>> focus_elsewhere(const host::Window& w) {
    asked_.push_back(std::async(std::launch::async, [w] { return host::window_is_focused(w); }).share());
    if (asked_.back().wait_for(30s) != std::future_status::ready) return std::nullopt;
    return asked_.back().get();
  }
  bool focused_elsewhere(const host::Window& w) {
    auto answer = focus_elsewhere(w);
    return answer && answer->ok() && answer->value();
  }

  // Focuses the window, then holds F9 down as a global shortcut, grabbed as the hotkey service grabs
  // (a passive grab on the root window), until GTK counts the window inactive. Events so far are
  // forgotten.
  std::unique_ptr<RootKeyGrab> hold_grabbed_key_in(const std::string& label) {
    focus(label);
    EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(toplevel_titled(label)); }));
    const host::Window window(app(), label);
    EXPECT_TRUE(pump_until([&] {
      auto focused = host::window_is_focused(window);
      return focused.ok() && *focused;
    }));
    events_.clear();
    auto grab = std::make_unique<RootKeyGrab>("F9");
    EXPECT_EQ(std::system("xdotool keydown F9"), 0);
    EXPECT_TRUE(pump_until([&] { return !gtk_window_is_active(toplevel_titled(label)); }));
    return grab;
  }

  std::vector<std::pair<std::string, host::WindowEvent>> events_;
  // Kept until the backend has shut down, which answers a question still waiting.
  std::vector<std::shared_future<base::Result<bool>>> asked_;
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

  // What the windows report of their first configuration, if anything, the X server sent before it
  // answers the resize, so once the new size is reported everything after it is the test's doing.
  gtk_window_resize(toplevel_titled("main"), 500, 400);
  ASSERT_TRUE(pump_until([&] {
    const host::WindowEvent* last = nullptr;
    for (const auto& [l, e] : events_)
      if (l == "main" && e.kind == WindowEventKind::Resized) last = &e;
    return last && last->size.width == 500u && last->size.height == 400u;
  }));
  events_.clear();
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

// Other threads (the focus watcher polls several times a second) get the focus as the windows last
// reported it, without waking the main loop for it.
TEST_F(WindowsTest, OtherThreadsLearnTheFocusWithoutTheMainLoop) {
  auto main = watched("main");
  auto other = watched("other");
  for (const char* label : {"main", "other", "main"}) {
    events_.clear();
    focus(label);
    ASSERT_TRUE(pump_until([&] { return saw(label, WindowEventKind::Focused); })) << label;
    EXPECT_EQ(focused_elsewhere(main), std::string(label) == "main") << label;
    EXPECT_EQ(focused_elsewhere(other), std::string(label) == "other") << label;
  }
  const auto missing = focus_elsewhere(host::Window(app(), "nowhere"));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->ok());
  std::promise<bool> found;
  std::thread([&] { found.set_value(host::lookup_window(app(), "main").has_value()); }).detach();
  auto finding = found.get_future();
  ASSERT_EQ(finding.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(finding.get());

  gtk_window_close(toplevel_titled("other"));
  ASSERT_TRUE(pump_until([&] { return saw("other", WindowEventKind::Destroyed); }));
  const auto gone = focus_elsewhere(other);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->ok());
}

// With no window manager the focus follows the pointer, and X tells the window under the pointer of
// the grab in events of their own kind; a pointer resting elsewhere gives the ordinary ones.
TEST_F(WindowsTest, HoldingAGrabbedKeyKeepsTheFocus) {
  auto main = watched("main");
  int left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(toplevel_titled("main"))), &left, &top);
  const struct {
    const char* pointer;
    int x, y;
  } cases[] = {{"away from the window", 1919, 1079}, {"over the window", left + 320, top + 240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    const std::string move = "xdotool mousemove " + std::to_string(c.x) + " " + std::to_string(c.y);
    ASSERT_EQ(std::system(move.c_str()), 0);
    auto grab = hold_grabbed_key_in("main");
    // GTK itself now counts the window inactive; the host does not.
    EXPECT_TRUE(host::window_is_focused(main).value());
    EXPECT_TRUE(focused_elsewhere(main));
    ASSERT_EQ(std::system("xdotool keyup F9"), 0);
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(toplevel_titled("main")); }));
    EXPECT_TRUE(host::window_is_focused(main).value());
    EXPECT_TRUE(focused_elsewhere(main));
    EXPECT_FALSE(saw("main", WindowEventKind::Unfocused));
  }
  ASSERT_EQ(std::system("xdotool mousemove 1919 1079"), 0);
}

// The focus moves to another window while a global shortcut is held: GTK ignores focus changes
// during the grab and leaves the window inactive, but the window has lost the focus all the same.
TEST_F(WindowsTest, FocusLeavingWhileAGrabbedKeyIsHeldIsReported) {
  auto main = watched("main");
  auto other = watched("other");
  auto grab = hold_grabbed_key_in("main");
  focus("other");
  ASSERT_EQ(std::system("xdotool keyup F9"), 0);
  EXPECT_TRUE(pump_until([&] { return saw("main", WindowEventKind::Unfocused); }));
  EXPECT_FALSE(host::window_is_focused(main).value());
  EXPECT_FALSE(focused_elsewhere(main));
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
