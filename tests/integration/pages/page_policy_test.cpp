// The own pages' content-security policy as the engine enforces it. A page is served under the own
// origin with the application's real policy (its script hashes and style nonce added the way every
// own page gets them) and tries, each in its own way, to reach out or to change where it points.
// Every attempt must be stopped by the directive meant for it, which the page hears as a
// policy-violation event naming that directive, and must leave no trace: nothing loaded, no request
// at the loopback server, no script run.

#include "context/context.h"
#include "context/page_table.h"
#include "fixture_pages.h"
#include "harness.h"
#include "loopback_server.h"

namespace pagetest {
namespace {

using host::Json;
using namespace std::chrono_literals;

// First in every attempt's page: keeps the effective directive of each violation the page hears.
constexpr const char* kViolationRecorder =
    "<script>window.violations = [];"
    "document.addEventListener('securitypolicyviolation', e => window.violations.push(e.effectiveDirective));"
    "</script>";

// A page of the own origin that an object may try to embed; it tells its parent when it runs.
constexpr const char* kEmbeddedPage = "/embedded.html";

struct Attempt {
  std::string name;
  // The page's markup after the recorder; "{loopback}" stands for the loopback server's origin.
  std::string markup;
  // The directive that must stop the attempt.
  std::string directive;
  // True once the page shows that the attempt had no effect; "true" where only the loopback server
  // can tell.
  std::string stopped;
  // A path that the loopback server must never be asked for, when the attempt aims there.
  std::string loopback_path;
};

std::string replace_all(std::string text, std::string_view what, std::string_view with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

class PagePolicyTest : public hosttest::HostTest {
 protected:
  // The product's context, with the attempts' pages in place of the embedded table: the policy and
  // the way it is served are the product's own.
  void start_with(const std::map<std::string, std::string>& pages) {
    host::Context served(context::build_app_context(context::embedded_pages()));
    served.assets = std::make_shared<hosttest::FixturePages>(pages);
    start(std::move(served));
    window_ = make_window("main", {800, 600});
  }

  obtest::LoopbackServer server_;
  std::optional<host::Window> window_;
};

TEST_F(PagePolicyTest, EveryWayOutOfAnOwnPageIsStoppedByItsDirective) {
  const std::string loopback = server_.url("");
  const std::vector<Attempt> attempts = {
      {"an image from another origin", "<img id=\"probe\" src=\"{loopback}/image.png\">", "img-src",
       "document.getElementById('probe').complete && document.getElementById('probe').naturalWidth === 0",
       "/image.png"},
      {"a fetch to a loopback server",
       "<script>fetch('{loopback}/fetch').then(() => { window.outcome = 'answered'; },"
       " () => { window.outcome = 'refused'; });</script>",
       "connect-src", "window.outcome === 'refused'", "/fetch"},
      {"a fetch of the page's own origin",
       "<script>fetch('/embedded.html').then(() => { window.outcome = 'answered'; },"
       " () => { window.outcome = 'refused'; });</script>",
       "connect-src", "window.outcome === 'refused'", ""},
      {"an object from another origin",
       "<object id=\"probe\" type=\"text/html\" data=\"{loopback}/object.html\"></object>", "object-src",
       "document.getElementById('probe').contentDocument === null", "/object.html"},
      {"an object of the page's own origin",
       "<object id=\"probe\" type=\"text/html\" data=\"/embedded.html\"></object>", "object-src",
       "document.getElementById('probe').contentDocument === null && window.embeddedRan === undefined", ""},
      {"a frame from another origin", "<iframe id=\"probe\" src=\"{loopback}/frame.html\"></iframe>", "frame-src",
       "true", "/frame.html"},
      {"a base address", "<base href=\"{loopback}/base/\">", "base-uri", "document.baseURI === location.href", ""},
      {"a form posting to another origin",
       "<form id=\"probe\" method=\"post\" action=\"{loopback}/submit\"><input name=\"q\" value=\"1\"></form>"
       "<script>document.getElementById('probe').submit();</script>",
       "form-action", "location.pathname.startsWith('/attempt-')", "/submit"},
      {"an inline script without its hash", "<script>/* UNHASHED */ window.unhashedRan = true;</script>",
       "script-src-elem", "window.unhashedRan === undefined", ""},
  };

  std::map<std::string, std::string> pages = {
      {kEmbeddedPage, hosttest::page("<script>parent.embeddedRan = true;</script>")}};
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    pages["/attempt-" + std::to_string(i) + ".html"] =
        hosttest::page(kViolationRecorder + replace_all(attempts[i].markup, "{loopback}", loopback));
  }
  start_with(pages);

  // The engine reaches the loopback server from this view, so a request that never came was stopped.
  server_.serve("/reachable", "<p>reachable</p>");
  add_view(*window_, host::new_view_builder("page", base::parse_url(server_.url("/reachable")).value()));
  ASSERT_TRUE(wait_loaded("page", server_.url("/reachable")));
  const host::View view = *host::lookup_view(app(), "page");

  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const Attempt& attempt = attempts[i];
    SCOPED_TRACE(attempt.name);
    const std::string address = "obrinthal://app/attempt-" + std::to_string(i) + ".html";
    ASSERT_TRUE(host::navigate_view(view, base::parse_url(address).value()).ok());
    ASSERT_TRUE(wait_loaded("page", address));
    const std::string heard = "window.violations.includes(" + Json(attempt.directive).dump() + ")";
    EXPECT_TRUE(wait_js("page", heard + " && (" + attempt.stopped + ")"))
        << "violations heard: " << js("page", "window.violations").dump();
    // Time for a request or a script that slipped through to show.
    hosttest::pump_for(300ms);
    EXPECT_EQ(js("page", "window.violations"), Json::array({attempt.directive}));
    EXPECT_EQ(js("page", attempt.stopped), true);
    if (!attempt.loopback_path.empty()) {
      EXPECT_EQ(server_.requests(attempt.loopback_path), 0);
    }
  }
}

}  // namespace
}  // namespace pagetest
