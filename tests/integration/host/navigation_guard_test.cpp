// Where views may go, in the real engine: the views made for own pages and the extension's pages
// keep their pages whatever their pages or a drop ask, and the browser area goes where a browser
// goes, except from a web page to an own address. Refusals come before the request leaves, and each
// is logged once.

#include <gdk/gdk.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixture_pages.h"
#include "harness.h"
#include "loopback_server.h"
#include "stdout_capture.h"

namespace hosttest {
namespace {

using host::Json;

constexpr int kRowHeight = 100, kViewWidth = 250;

// How a page tries to take its view elsewhere.
enum class How { Link, Script, Form, Redirect, NewWindow };

const char* name_of(How how) {
  switch (how) {
    case How::Link: return "link";
    case How::Script: return "script";
    case How::Form: return "form";
    case How::Redirect: return "redirect";
    case How::NewWindow: return "window.open";
  }
  return "";
}

// The page's own script for `how` towards `to` (the engine runs it as the user's doing).
std::string attempt(How how, const std::string& to) {
  const std::string target = Json(to).dump();
  switch (how) {
    case How::Link:
    case How::Redirect:
      return "{const a = document.createElement('a'); a.href = " + target + "; document.body.append(a); a.click();}";
    case How::Script: return "location.href = " + target + ";";
    case How::Form:
      return "{const f = document.createElement('form'); f.method = 'post'; f.action = " + target +
             "; const i = document.createElement('input'); i.name = 'q'; i.value = 'x'; f.append(i);"
             " document.body.append(f); f.submit();}";
    case How::NewWindow: return "window.open(" + target + ", '_blank');";
  }
  return "";
}

class NavigationTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const std::string field = "<input id=field style='position:absolute;left:10px;top:10px;width:200px;height:30px'>";
    start(fixture_context({{"/index.html", page(field)},
                           {"/extensions.html", page("<p>menu</p>")},
                           {"/shortcuts.html", page("<p>editor</p>")},
                           {"/start.html", page("<p>start</p>")}},
                          {}));
    window_ = make_window("main", {1000, 700});
    id_ = write_extension(temp_ / "extensions");
    ASSERT_FALSE(id_.empty());

    auto browser = host::new_view_builder("browser", std::string("start.html"));
    host::set_view_kind(browser, host::ViewKind::Web);
    host::set_view_data_folder(browser, temp_ / "web");
    host::set_view_extensions_folder(browser, temp_ / "extensions");
    host::set_view_new_window_handler(browser, [this](const host::Url& address, const host::WindowFeatures&) {
      windows_asked_.push_back(address.href());
      return host::NewWindowDecision::Allow;
    });
    add_view(*window_, std::move(browser), {0, kRowHeight}, {1000, 600});

    int column = 0;
    for (const char* label : {"toolbar", "extmenu", "shortcuts"}) {
      auto b = host::new_view_builder(label, std::string(page_of(label)));
      host::set_view_data_folder(b, temp_ / "own");
      add_view(*window_, std::move(b), {double(column++ * kViewWidth), 0}, {kViewWidth, kRowHeight});
    }
    auto panel = host::new_view_builder("panel", base::parse_url(panel_page()).value());
    host::set_view_kind(panel, host::ViewKind::ExtensionPage);
    host::set_view_data_folder(panel, temp_ / "web");
    add_view(*window_, std::move(panel), {double(column * kViewWidth), 0}, {kViewWidth, kRowHeight});

    ASSERT_TRUE(wait_loaded("browser", "obrinthal://app/start.html"));
    for (const char* label : {"toolbar", "extmenu", "shortcuts", "panel"}) ASSERT_TRUE(wait_loaded(label, home(label)));
    server_.serve("/web.html",
                  "<!doctype html><title>web</title><body style='margin:0'>" + link_to(server_.url("/dropped.html")));
    server_.serve("/dropped.html", "<!doctype html><title>dropped</title><p>dropped</p>");
    server_.serve("/second.html", "<!doctype html><title>second</title><p>second</p>");
  }

  // A link to drag, at the page's top left corner.
  static std::string link_to(const std::string& address) {
    return "<a id=out style='display:block;width:200px;height:60px;font-size:30px' href=" + address + ">drag me</a>";
  }

  static const char* page_of(const std::string& label) {
    if (label == "toolbar") return "index.html";
    if (label == "extmenu") return "extensions.html";
    return "shortcuts.html";
  }
  std::string panel_page() const { return "chrome-extension://" + id_ + "/page.html"; }
  std::string home(const std::string& label) const {
    return label == "panel" ? panel_page() : std::string("obrinthal://app/") + page_of(label);
  }

  // The refusals of navigations to `to` logged since `capture` began.
  static long refusals(const obtest::StdoutCapture& capture, const std::string& label, const std::string& to) {
    const auto lines = capture.messages();
    return std::count(lines.begin(), lines.end(), "view " + label + ": navigation to " + to + " refused");
  }

  // Presses on the link of the page in `source` (at the window's point (from_x, from_y)), drags it in
  // steps onto the point (x, y) and lets go, as the user does, while the main loop runs; true once
  // the drag has ended in the source page.
  bool drag_link(const std::string& source, int from_x, int from_y, int x, int y) {
    if (!wait_js(source, "!!document.getElementById('out')")) return false;
    (void)js(source,
             "window.dragEnded = false; document.getElementById('out').addEventListener('dragend', "
             "() => { window.dragEnded = true; }); true");
    int left = 0, top = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(toplevel_titled("main"))), &left, &top);
    from_x += left;
    from_y += top;
    std::string command =
        "xdotool mousemove --sync " + std::to_string(from_x) + " " + std::to_string(from_y) + " mousedown 1";
    for (int step = 1; step <= 20; ++step) {
      const int px = from_x + (left + x - from_x) * step / 20, py = from_y + (top + y - from_y) * step / 20;
      command += " sleep 0.05 mousemove " + std::to_string(px) + " " + std::to_string(py);
    }
    // The pointer then leaves for the screen's far corner, clear of the windows later tests make.
    command += " sleep 0.3 mouseup 1 mousemove 1919 1079";
    std::atomic<bool> done{false};
    std::thread input([&] {
      (void)std::system(command.c_str());
      done = true;
    });
    const bool ended = pump_until([&] { return done.load(); }) && wait_js(source, "window.dragEnded === true");
    input.join();
    return ended;
  }

  std::optional<host::Window> window_;
  std::string id_;
  obtest::LoopbackServer server_;
  std::vector<std::string> windows_asked_;
};

// Whatever a page of theirs asks, the own-page views and the extension's view keep their pages, and
// the request never leaves: not even the first hop of a redirect.
TEST_F(NavigationTest, OwnAndExtensionViewsStayOnTheirPages) {
  for (const char* label : {"toolbar", "extmenu", "shortcuts", "panel"}) {
    for (How how : {How::Link, How::Script, How::Form, How::Redirect}) {
      const std::string path = "/" + std::string(label) + "-" + name_of(how);
      if (how == How::Redirect) server_.redirect(path, "obrinthal://app/start.html");
      const std::string to = server_.url(path);
      SCOPED_TRACE(std::string(label) + " " + name_of(how));
      obtest::StdoutCapture capture;
      ASSERT_TRUE(host::eval_in_view(host::View(app(), label), attempt(how, to)).ok());
      ASSERT_TRUE(pump_until([&] { return refusals(capture, label, to) > 0; }));
      EXPECT_EQ(js(label, "location.href"), home(label));
      capture.restore();
      EXPECT_EQ(refusals(capture, label, to), 1);
      EXPECT_EQ(server_.requests(path), 0);
    }
  }
}

// A link dragged from a web page in the browser area and dropped on a view of own or extension
// pages loads nothing there, nor in the browser area.
TEST_F(NavigationTest, ALinkDroppedOnAnOwnOrExtensionViewLoadsNothing) {
  ASSERT_TRUE(load_afresh("browser", server_.url("/web.html")));
  int column = 0;
  for (const char* label : {"toolbar", "extmenu", "shortcuts", "panel"}) {
    SCOPED_TRACE(label);
    obtest::StdoutCapture capture;
    ASSERT_TRUE(drag_link("browser", 50, kRowHeight + 30, column++ * kViewWidth + kViewWidth / 2, kRowHeight - 20));
    // The drop reached the view's web process before this script's answer comes back from it.
    EXPECT_EQ(js(label, "location.href"), home(label));
    EXPECT_EQ(js("browser", "location.href"), server_.url("/web.html"));
    // The view took no link at all: the engine never even asked to load it.
    capture.restore();
    EXPECT_EQ(refusals(capture, label, server_.url("/dropped.html")), 0);
  }
  EXPECT_EQ(server_.requests("/dropped.html"), 0);
}

// A web page cannot take the browser area, or a new window, to an own address; the window handler
// never hears of it.
TEST_F(NavigationTest, AWebPageCannotTakeTheBrowserAreaToAnOwnAddress) {
  server_.redirect("/to-own", "obrinthal://app/index.html");
  ASSERT_TRUE(load_afresh("browser", server_.url("/web.html")));
  struct Case {
    How how;
    std::string to;       // what the page asks for
    std::string refused;  // the address the refusal names
  };
  const Case cases[] = {
      {How::Link, "obrinthal://app/index.html", "obrinthal://app/index.html"},
      {How::Script, "obrinthal://app/start.html", "obrinthal://app/start.html"},
      {How::Form, "obrinthal://app/shortcuts.html", "obrinthal://app/shortcuts.html"},
      {How::NewWindow, "obrinthal://app/extensions.html", "obrinthal://app/extensions.html"},
      {How::Script, "obrinthal://elsewhere/", "obrinthal://elsewhere/"},
      {How::Link, server_.url("/to-own"), "obrinthal://app/index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name_of(c.how)) + " " + c.to);
    obtest::StdoutCapture capture;
    ASSERT_TRUE(host::eval_in_view(host::View(app(), "browser"), attempt(c.how, c.to)).ok());
    // An own address the engine closes to web pages itself, a redirect to one too, before the host is
    // asked: a timer the page sets after its attempt shows that the engine has dealt with it.
    const bool engine_may_refuse = c.refused.starts_with("obrinthal:");
    ASSERT_TRUE(pump_until([&] {
      return refusals(capture, "browser", c.refused) > 0 ||
             (engine_may_refuse && settle("browser", "new Promise(r => setTimeout(r, 10))").contains("ok"));
    }));
    EXPECT_EQ(js("browser", "location.href"), server_.url("/web.html"));
    capture.restore();
    if (engine_may_refuse) {
      EXPECT_LE(refusals(capture, "browser", c.refused), 1);
    } else {
      EXPECT_EQ(refusals(capture, "browser", c.refused), 1);
    }
  }
  EXPECT_TRUE(windows_asked_.empty());
}

// The program's own navigations keep working across the start page: Home from a web page, Back and
// Forward through it, and the start page's links to the web.
TEST_F(NavigationTest, HomeBackAndForwardCrossTheStartPage) {
  ASSERT_TRUE(host::eval_in_view(host::View(app(), "browser"), attempt(How::Link, server_.url("/web.html"))).ok());
  ASSERT_TRUE(wait_loaded("browser", server_.url("/web.html")));
  const struct {
    const char* what;
    std::string script;  // empty: Home
    std::string lands;
  } steps[] = {
      {"back to the start page", "history.back()", "obrinthal://app/start.html"},
      {"forward to the web page", "history.forward()", server_.url("/web.html")},
      {"home", "", "obrinthal://app/start.html"},
      {"back from home", "history.back()", server_.url("/web.html")},
      {"the web page's own link", attempt(How::Link, server_.url("/second.html")), server_.url("/second.html")},
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // A page back from the engine's page cache keeps its state: each step marks the page it leaves.
    const std::string mark = "window.__obLeft === " + std::to_string(++n);
    (void)js("browser", "window.__obLeft = " + std::to_string(n));
    if (step.script.empty()) {
      ASSERT_TRUE(host::navigate_view(host::View(app(), "browser"), base::parse_url(step.lands).value()).ok());
    } else {
      ASSERT_TRUE(host::eval_in_view(host::View(app(), "browser"), step.script).ok());
    }
    EXPECT_TRUE(wait_js("browser", "location.href === " + Json(step.lands).dump() +
                                       " && document.readyState === 'complete' && !(" + mark + ")"));
  }
}

}  // namespace
}  // namespace hosttest
