// Views made for the own pages share one web process per profile, and each keeps its content
// manager, so a call is still judged as coming from the view that made it. Web content, the browser
// area and its pop-ups never join that process.
//
// Which views share a process shows when one is ended: the engine reports the end to every view
// whose page lived in it.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "fixture_pages.h"
#include "harness.h"
#include "host/glib/gobject.h"
#include "loopback_server.h"

namespace hosttest {
namespace {

using host::Json;

constexpr const char* kPopupPage =
    "<!doctype html><html><head><title>waiting</title><script>"
    "window.__obDesktopHost.invoke('echo', {value: 'from the pop-up'})"
    ".then(v => { document.title = 'ok ' + v; }, e => { document.title = 'err ' + e; });"
    "</script></head><body><p>pop-up</p></body></html>";

class SharedProcessTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    start(fixture_context(
              {{"/index.html", page("<p>toolbar</p>")},
               {"/menu.html", page("<p>menu</p>")},
               {"/keys.html", page("<p>keys</p>")},
               {"/more.html", page("<p>more</p>")},
               {"/start.html", page("<p>start</p>")},
               {"/popup.html", kPopupPage}},
              grant({{"echo", {"toolbar", "browser"}}, {"pick", {"extmenu", "later"}}, {"save", {"shortcuts"}}})),
          [this](host::Call& call) {
            calls_.push_back(call.command + ":" + call.view_label);
            host::resolve_command(call, Json(call.view_label));
            return true;
          });
    window_ = make_window("main", {1000, 600});
  }

  // A view of the own pages in the test's one profile, once its page has loaded.
  void add_own(const std::string& label, const std::string& page_name) {
    auto b = host::new_view_builder(label, page_name);
    host::set_view_data_folder(b, profile_);
    add_view(*window_, std::move(b), {0, 0}, {200, 100});
    ASSERT_TRUE(wait_loaded(label, "obrinthal://app/" + page_name));
  }

  // Remembers, under `name`, that the process of the view showing `address` ended.
  void watch(const std::string& name, const std::string& address) {
    WebKitWebView* view = web_view_showing(address);
    ASSERT_NE(view, nullptr) << address;
    watched_[name] = view;
    host::glib::connect(
        view, "web-process-terminated",
        [ended = ended_, name](WebKitWebView*, WebKitWebProcessTerminationReason) { ended->insert(name); });
  }

  // Ends the process of the view showing `address` and returns every watched view whose process
  // ended with it. The engine tells each of the process's views in turn, so the test waits for those
  // it expects, then asks every other watched view's page for an answer, which a page whose process
  // ended can no longer give: no wait of a fixed length decides the verdict.
  std::set<std::string> end_process_of(const std::string& address, const std::set<std::string>& expected) {
    webkit_web_view_terminate_web_process(web_view_showing(address));
    EXPECT_TRUE(
        pump_until([&] { return std::includes(ended_->begin(), ended_->end(), expected.begin(), expected.end()); }));
    std::set<std::string> ended = *ended_;
    for (const auto& [name, view] : watched_)
      if (!ended.contains(name) && !answers(view)) ended.insert(name);
    return ended;
  }

  // Whether the page in `view` runs a script and answers.
  static bool answers(WebKitWebView* view) {
    auto answer = std::make_shared<std::optional<bool>>();
    webkit_web_view_evaluate_javascript(
        view, "1", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* slot = static_cast<std::shared_ptr<std::optional<bool>>*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          **slot = value != nullptr;
          if (value) g_object_unref(value);
          if (error) g_error_free(error);
          delete slot;
        },
        new std::shared_ptr<std::optional<bool>>(answer));
    return pump_until([&] { return answer->has_value(); }) && answer->value();
  }

  obtest::LoopbackServer server_;
  const std::filesystem::path profile_ = temp_ / "profile";
  std::optional<host::Window> window_;
  std::vector<std::string> calls_;
  std::shared_ptr<std::set<std::string>> ended_ = std::make_shared<std::set<std::string>>();
  std::map<std::string, WebKitWebView*> watched_;
};

TEST_F(SharedProcessTest, OwnPageViewsShareAProcessAndAreEachJudgedAsThemselves) {
  server_.serve("/web.html", "<!doctype html><p>web</p>");
  add_own("toolbar", "index.html");
  add_own("extmenu", "menu.html");
  add_own("shortcuts", "keys.html");
  auto web = host::new_view_builder("web", base::parse_url(server_.url("/web.html")).value());
  host::set_view_data_folder(web, profile_);
  add_view(*window_, std::move(web), {200, 0}, {200, 100});
  auto elsewhere = host::new_view_builder("elsewhere", "more.html");
  host::set_view_data_folder(elsewhere, temp_ / "other-profile");
  add_view(*window_, std::move(elsewhere), {400, 0}, {200, 100});
  ASSERT_TRUE(wait_loaded("web", server_.url("/web.html")));
  ASSERT_TRUE(wait_loaded("elsewhere", "obrinthal://app/more.html"));

  struct Case {
    std::string view, command;
    Json settled;
  };
  const std::vector<Case> cases = {
      {"toolbar", "echo", {{"ok", "toolbar"}}},
      {"extmenu", "pick", {{"ok", "extmenu"}}},
      {"shortcuts", "save", {{"ok", "shortcuts"}}},
      {"extmenu", "echo", nullptr},
      {"shortcuts", "echo", nullptr},
      {"toolbar", "pick", nullptr},
      {"toolbar", "save", nullptr},
      {"extmenu", "save", nullptr},
      {"shortcuts", "pick", nullptr},
  };
  for (const auto& c : cases) {
    const Json settled = invoke(c.view, c.command, Json::object());
    if (c.settled.is_null()) {
      ASSERT_TRUE(settled.contains("err")) << c.view << " " << c.command << ": " << settled;
      EXPECT_NE(settled["err"].get<std::string>().find(c.command), std::string::npos) << settled;
    } else {
      EXPECT_EQ(settled, c.settled) << c.view << " " << c.command;
    }
  }
  EXPECT_EQ(calls_, (std::vector<std::string>{"echo:toolbar", "pick:extmenu", "save:shortcuts"}));

  // And the three did share one process; the web page and the other profile's page did not.
  watch("toolbar", "obrinthal://app/index.html");
  watch("extmenu", "obrinthal://app/menu.html");
  watch("shortcuts", "obrinthal://app/keys.html");
  watch("web", server_.url("/web.html"));
  watch("elsewhere", "obrinthal://app/more.html");
  EXPECT_EQ(end_process_of("obrinthal://app/menu.html", {"toolbar", "extmenu", "shortcuts"}),
            (std::set<std::string>{"toolbar", "extmenu", "shortcuts"}));
}

TEST_F(SharedProcessTest, AWebPageInTheSharedProcessCostsTheOtherViewsTheirGrants) {
  server_.serve("/web.html", "<!doctype html><p>web</p>");
  add_own("toolbar", "index.html");
  add_own("extmenu", "menu.html");
  add_own("shortcuts", "keys.html");
  // The engine keeps a related view's loads in its process, a web page's too.
  ASSERT_TRUE(load_afresh("toolbar", server_.url("/web.html")));
  add_own("later", "more.html");

  struct Case {
    std::string view, command;
    bool granted;
  };
  const std::vector<Case> cases = {
      {"extmenu", "pick", false}, {"shortcuts", "save", false}, {"toolbar", "echo", false}, {"later", "pick", true}};
  for (const auto& c : cases) {
    const Json settled = invoke(c.view, c.command, Json::object());
    EXPECT_EQ(settled.contains("ok"), c.granted) << c.view << " " << c.command << ": " << settled;
  }
  // Back on its own page, the view that loaded the web page is judged by its page, as before.
  ASSERT_TRUE(load_afresh("toolbar", "obrinthal://app/index.html"));
  EXPECT_EQ(invoke("toolbar", "echo", Json::object()), Json({{"ok", "toolbar"}}));
  EXPECT_EQ(calls_, (std::vector<std::string>{"pick:later", "echo:toolbar"}));

  // The view made after the web page came in did not join that process.
  watch("toolbar", "obrinthal://app/index.html");
  watch("extmenu", "obrinthal://app/menu.html");
  watch("later", "obrinthal://app/more.html");
  EXPECT_EQ(end_process_of("obrinthal://app/menu.html", {"toolbar", "extmenu"}),
            (std::set<std::string>{"toolbar", "extmenu"}));
}

TEST_F(SharedProcessTest, TheBrowserAreaKeepsItsOwnProcessAndItsPopupsArriveAsIt) {
  std::filesystem::create_directories(temp_ / "extensions");
  auto b = host::new_view_builder("browser", "start.html");
  host::set_view_data_folder(b, profile_);
  host::set_view_extensions_folder(b, temp_ / "extensions");
  host::set_view_kind(b, host::ViewKind::Web);
  host::set_view_new_window_handler(
      b, [](const host::Url&, const host::WindowFeatures&) { return host::NewWindowDecision::Allow; });
  add_view(*window_, std::move(b), {0, 100}, {400, 300});
  ASSERT_TRUE(wait_loaded("browser", "obrinthal://app/start.html"));
  add_own("toolbar", "index.html");

  ASSERT_EQ(js("browser", "!!window.open('obrinthal://app/popup.html', '', 'width=300,height=200')"), true);
  ASSERT_TRUE(pump_until([] {
    WebKitWebView* popup = web_view_showing("obrinthal://app/popup.html");
    const char* title = popup ? webkit_web_view_get_title(popup) : nullptr;
    return title && std::string(title) != "waiting";
  }));
  EXPECT_STREQ(webkit_web_view_get_title(web_view_showing("obrinthal://app/popup.html")), "ok browser");
  EXPECT_EQ(calls_, std::vector<std::string>{"echo:browser"});

  watch("browser", "obrinthal://app/start.html");
  watch("popup", "obrinthal://app/popup.html");
  watch("toolbar", "obrinthal://app/index.html");
  EXPECT_EQ(end_process_of("obrinthal://app/index.html", {"toolbar"}), std::set<std::string>{"toolbar"});
}

}  // namespace
}  // namespace hosttest
