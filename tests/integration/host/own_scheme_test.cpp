// Own pages in the real engine: served under obrinthal://app with the page's policy.

#include "fixture_pages.h"
#include "harness.h"

namespace hosttest {
namespace {

constexpr const char* kPolicyPage = "/policy.html";

class OwnPagesTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The first script records the policy the engine enforces (a violation event carries it); the
    // second has its hash listed and must run; the third has none and must not.
    std::string body =
        "<script>document.addEventListener('securitypolicyviolation', e => { window.policy = e.originalPolicy; });"
        "window.styleNonce = document.querySelector('style').nonce;</script>"
        "<script>window.hashedRan = true;</script>"
        "<script>/* UNHASHED */ window.unhashedRan = true;</script>";
    start(fixture_context({{kPolicyPage, page(body)}, {"/index.html", page("<p>index</p>")}}, {}));
    window_ = make_window();
  }
  std::optional<host::Window> window_;
};

TEST_F(OwnPagesTest, InlineScriptsRunOnlyWithTheirHashAndTheStyleNonceMatchesTheHeader) {
  add_page(*window_, "page", "policy.html");
  ASSERT_TRUE(wait_loaded("page", "obrinthal://app/policy.html"));
  ASSERT_TRUE(wait_js("page", "typeof window.policy === 'string'"));
  EXPECT_EQ(js("page", "window.hashedRan === true"), true);
  EXPECT_EQ(js("page", "window.unhashedRan === undefined"), true);
  EXPECT_EQ(js("page", "location.origin"), "obrinthal://app");
  EXPECT_EQ(js("page", "window.isSecureContext"), true);

  const std::string policy = js("page", "window.policy").get<std::string>();
  const std::string nonce = js("page", "window.styleNonce").get<std::string>();
  EXPECT_FALSE(nonce.empty());
  EXPECT_NE(nonce, host::kStyleNoncePlaceholder);
  EXPECT_NE(policy.find("'nonce-" + nonce + "'"), std::string::npos) << policy;
  EXPECT_NE(policy.find(script_hash("window.hashedRan = true;")), std::string::npos) << policy;

  // A fresh nonce at every load.
  ASSERT_TRUE(host::reload_view(*host::lookup_view(app(), "page")).ok());
  ASSERT_TRUE(
      wait_js("page", "typeof window.policy === 'string' && window.styleNonce !== " + host::Json(nonce).dump()));
  const std::string again = js("page", "window.styleNonce").get<std::string>();
  EXPECT_NE(js("page", "window.policy").get<std::string>().find("'nonce-" + again + "'"), std::string::npos);
}

TEST_F(OwnPagesTest, ARelativePageNameKeepsItsFragment) {
  add_page(*window_, "page", "index.html#frag");
  EXPECT_TRUE(wait_loaded("page", "obrinthal://app/index.html#frag"));
}

TEST_F(OwnPagesTest, AnUnknownPathFailsTheLoadWithoutHarm) {
  bool finished = false;
  auto b = host::new_view_builder("page", "missing.html");
  host::set_view_page_load_handler(
      b, [&finished](const host::View&, const host::Url& address, host::PageLoadPhase phase) {
        if (phase == host::PageLoadPhase::Finished && address.href() == "obrinthal://app/missing.html") finished = true;
      });
  add_view(*window_, std::move(b));
  ASSERT_TRUE(pump_until([&] { return finished; }));  // the failed load has run its course
  // The view lives on and loads a page that exists.
  auto view = host::lookup_view(app(), "page");
  ASSERT_TRUE(view);
  ASSERT_TRUE(host::navigate_view(*view, base::parse_url("obrinthal://app/index.html").value()).ok());
  EXPECT_TRUE(wait_loaded("page", "obrinthal://app/index.html"));
  EXPECT_EQ(settle("page", "fetch('/missing.html').then(r => r.status, () => 'failed')")["ok"], "failed");
}

}  // namespace
}  // namespace hosttest
