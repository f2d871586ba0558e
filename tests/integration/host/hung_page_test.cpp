// A web page whose script never yields holds its web process for good. Each request to take the
// view elsewhere still goes through: the host ends that process, which the view has to itself, and
// carries the request out. The own pages' shared process lives on.

#include "fixture_pages.h"
#include "harness.h"
#include "host/glib/gobject.h"
#include "loopback_server.h"
#include "stdout_capture.h"

namespace hosttest {
namespace {

// Its synchronous request is the page's last act before the endless loop: once the server has seen
// it, the page no longer answers.
constexpr const char* kTakeTheProcess =
    "setTimeout(() => { const r = new XMLHttpRequest(); r.open('GET', '/spinning', false); r.send();"
    " for (;;) {} }, 0); true";

struct Case {
  std::string name;
  bool step_back_first;  // so that there is a page ahead
  std::function<base::Status(const host::View&, const std::string& third)> request;
  std::string lands_on;  // the page shown once the request is carried out
  std::string logged;    // what the host says it ended the process to do
};

class HungPageTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    for (const char* path : {"/first.html", "/second.html", "/third.html"})
      server_.serve(path, "<!doctype html><p>page</p>");
    server_.serve("/spinning", "");
    start(fixture_context({{"/index.html", page("<p>toolbar</p>")}}, grant({})));
    auto window = make_window("main", {1000, 600});
    add_own(window, "toolbar");
    std::filesystem::create_directories(temp_ / "extensions");
    auto b = host::new_view_builder("browser", base::parse_url(server_.url("/first.html")).value());
    host::set_view_data_folder(b, temp_ / "profile");
    host::set_view_extensions_folder(b, temp_ / "extensions");
    host::set_view_kind(b, host::ViewKind::Web);
    host::set_view_new_window_handler(
        b, [](const host::Url&, const host::WindowFeatures&) { return host::NewWindowDecision::Allow; });
    add_view(window, std::move(b), {0, 100}, {1000, 500});
  }

  void add_own(const host::Window& window, const std::string& label) {
    auto b = host::new_view_builder(label, "index.html");
    host::set_view_data_folder(b, temp_ / "profile");
    add_view(window, std::move(b), {0, 0}, {1000, 100});
  }

  obtest::LoopbackServer server_;
};

TEST_F(HungPageTest, EachRequestToLeaveEndsTheHungProcessAndIsCarriedOut) {
  const std::vector<Case> cases = {
      {"navigate", false,
       [](const host::View& v, const std::string& third) {
         return host::navigate_view(v, base::parse_url(third).value());
       },
       "/third.html", "go to 127.0.0.1"},
      {"reload", false, [](const host::View& v, const std::string&) { return host::reload_view(v); }, "/second.html",
       "reload"},
      {"back", false,
       [](const host::View& v, const std::string&) { return host::step_view_history(v, host::HistoryStep::Back); },
       "/first.html", "go back"},
      {"forward", true,
       [](const host::View& v, const std::string&) { return host::step_view_history(v, host::HistoryStep::Forward); },
       "/second.html", "go forward"},
  };
  ASSERT_TRUE(wait_loaded("toolbar", "obrinthal://app/index.html"));
  WebKitWebView* toolbar = web_view_showing("obrinthal://app/index.html");
  ASSERT_NE(toolbar, nullptr);
  auto toolbar_ended = std::make_shared<bool>(false);
  host::glib::connect(toolbar, "web-process-terminated",
                      [toolbar_ended](WebKitWebView*, WebKitWebProcessTerminationReason) { *toolbar_ended = true; });
  const host::View browser = *host::lookup_view(app(), "browser");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    obtest::StdoutCapture log;
    ASSERT_TRUE(load_afresh("browser", server_.url("/first.html")));
    ASSERT_TRUE(load_afresh("browser", server_.url("/second.html")));
    if (c.step_back_first) {
      ASSERT_TRUE(host::step_view_history(browser, host::HistoryStep::Back).ok());
      ASSERT_TRUE(wait_loaded("browser", server_.url("/first.html")));
    }
    const int spun = server_.requests("/spinning");
    ASSERT_EQ(js("browser", "window.__obOld = true"), host::Json(true));
    ASSERT_EQ(js("browser", kTakeTheProcess), host::Json(true));
    ASSERT_TRUE(pump_until([&] { return server_.requests("/spinning") > spun; }));

    // The engine times the request itself and finds the process silent only a while later.
    ASSERT_TRUE(c.request(browser, server_.url("/third.html")).ok());
    const std::string line = "view browser: web process not responding, ended to " + c.logged;
    ASSERT_TRUE(pump_until(
        [&] {
          auto m = log.messages();
          return std::find(m.begin(), m.end(), line) != m.end();
        },
        120s))
        << testing::PrintToString(log.messages());
    EXPECT_TRUE(wait_js("browser",
                        "location.href === " + host::Json(server_.url(c.lands_on)).dump() +
                            " && document.readyState === 'complete' && window.__obOld !== true",
                        120s));
  }
  EXPECT_FALSE(*toolbar_ended);
  EXPECT_EQ(js("toolbar", "location.href"), host::Json("obrinthal://app/index.html"));
}

}  // namespace
}  // namespace hosttest
