// The browser area's commands and the handlers of the views that show web content.

#include <functional>
#include <string>
#include <vector>

#include "shell/navigation.h"
#include "shell_fixture.h"
#include "stdout_capture.h"

namespace shelltest {
namespace {

// The search address prefix. Typed text that is not taken as an address is appended form-encoded,
// with spaces as + and other reserved characters as %XX, for example what+is+2.5%3F.
const std::string kSearch = "https://www.google.com/search?q=";

struct GoCase {
  std::string input;
  std::string target;  // the address loaded, or empty when the command fails
  std::string error = {};
};

class NavGo : public ShellTest, public ::testing::WithParamInterface<GoCase> {};

TEST_P(NavGo, LoadsTheTypedAddressOrSearchesForTheText) {
  const GoCase& c = GetParam();
  add_window_and_views();
  auto went = shell::nav_go(app, c.input);
  if (c.target.empty()) {
    ASSERT_FALSE(went);
    EXPECT_EQ(went.error_text(), c.error);
    // A failing command asks nothing of the host.
    EXPECT_TRUE(backend->ops().empty());
  } else {
    ASSERT_TRUE(went) << went.error_text();
    // Success means exactly one navigate_view of the browser view and nothing else.
    EXPECT_EQ(backend->ops(), (std::vector<Op>{{"navigate_view", "browser", c.target, ""}}));
  }
}

// 100 KiB of text, which is searched for whole with nothing cut off.
std::string long_input() { return std::string(100 * 1024, 'x'); }

// White space, Unicode included, is trimmed at both ends. Text without a scheme that parses in its
// https form, like example.com, loads as that. Scheme and host are lowercased and an empty path
// becomes /. http, https and the extension scheme load as typed. Words, host:port forms and every
// other scheme become a search.
INSTANTIATE_TEST_SUITE_P(
    Shell, NavGo,
    ::testing::Values(
        GoCase{"", "", "empty address"}, GoCase{"   ", "", "empty address"}, GoCase{"\t\n ", "", "empty address"},
        // Unicode white space (an ideographic space, a no-break space) is trimmed too.
        GoCase{"\u3000\u00a0", "", "empty address"}, GoCase{" example.com ", "https://example.com/"},
        GoCase{"\u3000example.com\u00a0", "https://example.com/"}, GoCase{"example", kSearch + "example"},
        GoCase{"hello world", kSearch + "hello+world"}, GoCase{"what is 2.5?", kSearch + "what+is+2.5%3F"},
        GoCase{"HTTP://Example.COM", "http://example.com/"},
        GoCase{"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
        GoCase{"chrome-extension://hjbaemnkpcfgoildhjbaemnkpcfgoild/popup/popup.html",
               "chrome-extension://hjbaemnkpcfgoildhjbaemnkpcfgoild/popup/popup.html"},
        // A host and port typed without a scheme parse with a scheme of their own: a search.
        GoCase{"localhost:3000", kSearch + "localhost%3A3000"},
        GoCase{"example.com:8080", kSearch + "example.com%3A8080"},
        GoCase{"ftp://example.com/file", kSearch + "ftp%3A%2F%2Fexample.com%2Ffile"},
        GoCase{"about:blank", kSearch + "about%3Ablank"},
        GoCase{"mailto:someone@example.com", kSearch + "mailto%3Asomeone%40example.com"},
        // An IPv4 address with a port does not parse alone and loads over https.
        GoCase{"192.168.1.1:8080", "https://192.168.1.1:8080/"},
        // A dot but a forbidden host character: the https form does not parse either.
        GoCase{"exa]mple.com", kSearch + "exa%5Dmple.com"},
        // Never a script or a local file: other schemes are searched for as text.
        GoCase{"javascript:alert(1)", kSearch + "javascript%3Aalert%281%29"},
        GoCase{"file:///etc/passwd", kSearch + "file%3A%2F%2F%2Fetc%2Fpasswd"},
        GoCase{"data:text/html,<script>x</script>", kSearch + "data%3Atext%2Fhtml%2C%3Cscript%3Ex%3C%2Fscript%3E"},
        GoCase{"caf\u00e9 cr\u00e8me", kSearch + "caf%C3%A9+cr%C3%A8me"}, GoCase{long_input(), kSearch + long_input()}),
    [](const ::testing::TestParamInfo<GoCase>& info) { return "Case" + std::to_string(info.index); });

// Emptiness is checked before the browser view is looked up, so only a non-empty address reports
// the missing browser.
TEST_F(ShellTest, NavGoTellsAnEmptyAddressBeforeLookingForTheBrowser) {
  add_main_window();
  add_views({"toolbar"});
  auto went = shell::nav_go(app, "  ");
  ASSERT_FALSE(went);
  EXPECT_EQ(went.error_text(), "empty address");
  went = shell::nav_go(app, "example.com");
  ASSERT_FALSE(went);
  EXPECT_EQ(went.error_text(), "browser view missing");
}

TEST_F(ShellTest, NavGoReturnsTheHostsTextOfAFailedNavigation) {
  add_window_and_views();
  backend->fail_next("navigate_view", "web process crashed");
  auto went = shell::nav_go(app, "example.com");
  ASSERT_FALSE(went);
  // The host's error text is returned unchanged.
  EXPECT_EQ(went.error_text(), "web process crashed");
}

// A browser command as a function of the app, the ops it should send to the browser view, and one
// op kind to fail.
struct BrowserCommand {
  const char* name;
  std::function<base::Status(const host::App&)> run;
  std::vector<Op> ops;  // what it asks of the host
  const char* kind;     // the kind of one of those operations, to make it fail
};

// Home loads the start page with the light theme in its fragment, then focuses the browser.
const std::vector<Op> kHomeOps = {{"navigate_view", "browser", "obrinthal://app/start.html#theme=light", ""},
                                  {"focus_view", "browser", "", ""}};

TEST_F(ShellTest, BrowserCommandsActOnTheBrowserOrSayItIsMissing) {
  // current_url comes first, while the browser still shows the start page.
  const BrowserCommand commands[] = {
      {"current_url",
       [](const host::App& a) -> base::Status {
         auto address = shell::current_url(a);
         if (!address) return address.error();
         if (*address != kStartPage) return base::error("unexpected address " + *address);
         return base::ok();
       },
       {{"view_url", "browser", "", ""}},
       "view_url"},
      {"nav_back", shell::nav_back, {{"step_view_history", "browser", "back", ""}}, "step_view_history"},
      {"nav_forward", shell::nav_forward, {{"step_view_history", "browser", "forward", ""}}, "step_view_history"},
      {"nav_reload", shell::nav_reload, {{"reload_view", "browser", "", ""}}, "reload_view"},
      // Home leaves the keyboard with the home page, where the user types next.
      {"nav_home", shell::nav_home, kHomeOps, "navigate_view"},
      {"nav_home", shell::nav_home, kHomeOps, "focus_view"},
  };
  add_window_and_views();
  // Each command must first send exactly its browser ops. A second run with its op kind failing
  // must then return the host's text. nav_home appears twice so that each of its two ops is failed
  // once.
  for (const BrowserCommand& c : commands) {
    SCOPED_TRACE(c.name);
    backend->take_ops();
    auto done = c.run(app);
    EXPECT_TRUE(done) << (done ? "" : done.error_text());
    std::vector<Op> browser_ops;
    // Only ops on the browser view are compared, because nav_home also needs the toolbar view to
    // build its address.
    for (const Op& op : backend->ops())
      if (op.label == "browser") browser_ops.push_back(op);
    EXPECT_EQ(browser_ops, c.ops);

    backend->fail_next(c.kind, "host said no");
    done = c.run(app);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error_text(), "host said no");
  }
  // With the browser gone, every command reports the same missing-view text.
  backend->remove_view("browser");
  for (const BrowserCommand& c : commands) {
    auto done = c.run(app);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error_text(), "browser view missing") << c.name;
  }
}

TEST_F(ShellTest, CurrentUrlIsTheSerialisedAddress) {
  add_window_and_views();
  // The address is read back serialised: scheme and host lowercased, and an empty path given as /.
  backend->set_view_url("browser", url("HTTPS://Example.com"));
  auto address = shell::current_url(app);
  ASSERT_TRUE(address);
  EXPECT_EQ(*address, "https://example.com/");
}

TEST_F(ShellTest, NavHomePassesOnTheErrorOfTheHomeAddress) {
  add_main_window();
  add_views({"browser"});
  // The home address needs the toolbar view, and that lookup's error is returned as it is.
  auto home = shell::nav_home(app);
  ASSERT_FALSE(home);
  EXPECT_EQ(home.error_text(), "toolbar view missing");
}

TEST(BrowserNewWindow, AllowsWebAddressesOnly) {
  struct Case {
    const char* address;
    host::NewWindowDecision decision;
  } cases[] = {
      {"https://example.com/popup", host::NewWindowDecision::Allow},
      {"http://example.com/", host::NewWindowDecision::Allow},
      {"about:blank", host::NewWindowDecision::Deny},
      {"chrome-extension://hjbaemnkpcfgoildhjbaemnkpcfgoild/popup/popup.html", host::NewWindowDecision::Deny},
      {"blob:https://example.com/0b5e", host::NewWindowDecision::Deny},
      {"data:text/html,hi", host::NewWindowDecision::Deny},
      {"file:///etc/passwd", host::NewWindowDecision::Deny},
      {"obrinthal://app/index.html", host::NewWindowDecision::Deny},
      {"javascript:alert(1)", host::NewWindowDecision::Deny},
  };
  // A new window is allowed only for http and https addresses. Every other scheme is denied,
  // including blob with an https origin inside it.
  for (const Case& c : cases) EXPECT_EQ(shell::on_browser_new_window(url(c.address), {}), c.decision) << c.address;
}

// The side panel never opens a window. The shortcut editor's address asks the toolbar to open the
// editor; a web link is carried over to the browser area by a thread of its own; anything else is
// dropped.
TEST_F(ShellTest, PanelNewWindowRequestsAreAlwaysDenied) {
  add_window_and_views();
  obtest::StdoutCapture log;
  // The editor's host under any scheme, with any path, query or fragment, only asks the toolbar to
  // open the editor.
  const char* sentinel[] = {"https://shortcuts.obrinthal.invalid/shortcuts", "http://shortcuts.obrinthal.invalid/",
                            "ftp://shortcuts.obrinthal.invalid/any/path?x=1#y",
                            "chrome-extension://shortcuts.obrinthal.invalid/"};
  for (const char* address : sentinel) {
    backend->take_ops();
    EXPECT_EQ(shell::on_panel_new_window(app, url(address), {}), host::NewWindowDecision::Deny) << address;
    EXPECT_EQ(backend->ops(), (std::vector<Op>{{"emit_to_view", "toolbar", "open-shortcuts null", ""}})) << address;
  }

  const char* dropped[] = {"mailto:someone@example.com", "about:blank", "file:///etc/passwd",
                           "chrome-extension://hjbaemnkpcfgoildhjbaemnkpcfgoild/options.html",
                           "https://shortcuts.obrinthal.invalid.example.com/"};
  // Ops are cleared once here, so the full comparison at the end also shows that the dropped
  // addresses asked nothing of the host.
  backend->take_ops();
  for (const char* address : dropped) {
    // The https look-alike is skipped here, because as a web link it is loaded, and that load is
    // awaited below.
    if (std::string(address).rfind("https:", 0) == 0) continue;
    EXPECT_EQ(shell::on_panel_new_window(app, url(address), {}), host::NewWindowDecision::Deny) << address;
  }

  // A web link: denied at once, then loaded in the browser area from another thread. A look-alike
  // of the editor's host is an ordinary link.
  EXPECT_EQ(shell::on_panel_new_window(app, url("https://example.com:8443/page?q=1"), {}),
            host::NewWindowDecision::Deny);
  // The load happens on another thread, so the test pumps until it appears before sending the next
  // link, which keeps the two loads in order.
  ASSERT_TRUE(backend->pump_until([&] { return !backend->ops_of({"navigate_view"}).empty(); }));
  EXPECT_EQ(shell::on_panel_new_window(app, url(dropped[4]), {}), host::NewWindowDecision::Deny);
  ASSERT_TRUE(backend->pump_until([&] { return backend->ops_of({"navigate_view"}).size() == 2; }));

  EXPECT_EQ(backend->ops(), (std::vector<Op>{
                                {"navigate_view", "browser", "https://example.com:8443/page?q=1", ""},
                                {"navigate_view", "browser", "https://shortcuts.obrinthal.invalid.example.com/", ""},
                            }));
  log.restore();
  // Each carried link logs its host alone, without port, path or query, as with example.com:8443.
  EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                "panel link -> browser view: example.com",
                                "panel link -> browser view: shortcuts.obrinthal.invalid.example.com",
                            }));
}

// An address that finishes loading, and the window title expected for it.
struct LoadCase {
  const char* address;
  const char* title;
};

class PageLoadTitle : public ShellTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(PageLoadTitle, ReportsBothPhasesAndSetsTheTitleWhenFinished) {
  const LoadCase& c = GetParam();
  add_window_and_views();
  const base::Url address = url(c.address);

  // Started sends the toolbar only the address with loading true. take_ops clears that event so
  // the next check sees only the finish.
  shell::on_browser_page_load(app, view("browser"), address, host::PageLoadPhase::Started);
  EXPECT_EQ(
      backend->take_ops(),
      (std::vector<Op>{{"emit_to_view", "toolbar",
                        "browser-url {\"loading\":true,\"url\":" + base::Json(address.href()).dump() + "}", ""}}));
  shell::on_browser_page_load(app, view("browser"), address, host::PageLoadPhase::Finished);
  // Only the event and the title change are compared, with the event coming before the title.
  auto ops = backend->ops_of({"emit_to_view", "set_window_title"});
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0], (Op{"emit_to_view", "toolbar",
                        "browser-url {\"loading\":false,\"url\":" + base::Json(address.href()).dump() + "}", ""}));
  EXPECT_EQ(ops[1], (Op{"set_window_title", "main", c.title, ""}));
  EXPECT_EQ(backend->window("main")->title, c.title);
}

// The title adds the lowercased host, without its port, after an en dash. IPv6 hosts keep their
// brackets and punycode hosts stay encoded. The app's own scheme, about, data and file give the
// bare name, while the extension scheme shows its id as the host.
INSTANTIATE_TEST_SUITE_P(
    Shell, PageLoadTitle,
    ::testing::Values(LoadCase{"https://example.com/path?q=1#top", "Obrinthal \u2013 example.com"},
                      LoadCase{"https://EXAMPLE.com:8443/", "Obrinthal \u2013 example.com"},
                      LoadCase{"http://192.168.1.1:8080/", "Obrinthal \u2013 192.168.1.1"},
                      LoadCase{"http://[::1]:3000/", "Obrinthal \u2013 [::1]"},
                      LoadCase{"https://xn--caf-dma.example/", "Obrinthal \u2013 xn--caf-dma.example"},
                      LoadCase{"obrinthal://app/start.html", "Obrinthal"},
                      LoadCase{"obrinthal://app/start.html#theme=nord", "Obrinthal"},
                      LoadCase{"about:blank", "Obrinthal"}, LoadCase{"data:text/html,hello", "Obrinthal"},
                      LoadCase{"file:///tmp/page.html", "Obrinthal"},
                      LoadCase{"chrome-extension://hjbaemnkpcfgoildhjbaemnkpcfgoild/popup/popup.html",
                               "Obrinthal \u2013 hjbaemnkpcfgoildhjbaemnkpcfgoild"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(ShellTest, TheTitleKeepsThePreviousPageUntilTheNextLoadFinishes) {
  add_window_and_views();
  shell::on_browser_page_load(app, view("browser"), url("https://example.com/"), host::PageLoadPhase::Finished);
  shell::on_browser_page_load(app, view("browser"), url("https://example.org/"), host::PageLoadPhase::Started);
  // A started load leaves the title of the last finished page in place.
  EXPECT_EQ(backend->window("main")->title, "Obrinthal \u2013 example.com");
  // A failed title change or event is ignored.
  backend->fail_next("set_window_title", "no window");
  shell::on_browser_page_load(app, view("browser"), url("https://example.org/"), host::PageLoadPhase::Finished);
  // The title change never happened, so the window still shows the previous host.
  EXPECT_EQ(backend->window("main")->title, "Obrinthal \u2013 example.com");
}

}  // namespace
}  // namespace shelltest
