/*
 * Tests how the host serves the application's own pages: which addresses count as its own origin,
 * and what each response carries. For an HTML page, every style nonce placeholder is replaced by a
 * fresh numeric nonce, each nonce is added to style-src, and the page's inline script hashes are
 * appended to script-src. Other files are sent unchanged under the plain policy. A small parser
 * pulls single directives out of the policy text so each one can be checked on its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "context/embedded_assets.h"
#include "context/security_policy.h"
#include "fixture_pages.h"
#include "host/own_pages.h"

namespace {

// Only the policy and the fixture assets are set, and that is enough for serve_own_page to answer.
host::Context fixture_context() {
  host::Context c;
  c.csp = context::content_security_policy();
  c.assets = std::make_shared<context::EmbeddedAssets>(fixture::pages());
  return c;
}

// The sources of one directive of a policy text.
std::string directive(const std::string& policy, const std::string& name) {
  // Splits on "; " the way policy_text joins, moving past both separator characters each time. A
  // name matches only when followed by a space, so a bare, sourceless directive is never found. A
  // miss returns "<absent>", which fails any comparison with a real source list.
  for (std::size_t at = 0; at < policy.size();) {
    std::size_t end = policy.find("; ", at);
    if (end == std::string::npos) end = policy.size();
    const std::string d = policy.substr(at, end - at);
    if (d.starts_with(name + " ")) return d.substr(name.size() + 1);
    at = end + 2;
  }
  return "<absent>";
}

// The nonce attribute values of the page's style elements.
std::vector<std::string> style_nonces(const std::string& body) {
  // Accepts only digits as a nonce, written in double quotes as the style element's sole
  // attribute.
  static const std::regex nonce(R"re(<style nonce="([0-9]+)">)re");
  std::vector<std::string> found;
  for (std::sregex_iterator it(body.begin(), body.end(), nonce), end; it != end; ++it) found.push_back((*it)[1]);
  return found;
}

// Grants for own pages hang on this answer in both hosts: the whole origin counts, port included.
TEST(OwnPages, OnlyTheOwnOriginIsOwn) {
  struct Case {
    const char* address;
    bool own;
  };
  // The scheme compares without regard to case but the host does not. Any explicit port, even 0,
  // makes a different origin.
  const Case cases[] = {
      {"obrinthal://app/index.html", true},
      {"obrinthal://app/start.html#theme=nord", true},
      {"OBRINTHAL://app/index.html", true},
      {"obrinthal://APP/index.html", false},  // the host of a non-special scheme keeps its case
      {"obrinthal://app:8080/index.html", false},
      {"obrinthal://app:0/index.html", false},
      {"obrinthal://app.example/index.html", false},
      {"obrinthal://other/index.html", false},
      {"https://app/index.html", false},
      {"about:blank", false},
      {"chrome-extension://hjbaemnkpcfgoildhjbaemnkpcfgoild/popup/popup.html", false},
  };
  for (const Case& c : cases) {
    const auto address = base::parse_url(c.address);
    // Each address must parse first, so a false result comes from the origin check and not from a
    // parse failure.
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(host::is_own_origin(*address), c.own) << c.address;
  }
}

TEST(OwnPages, PageGetsItsHashesAndAFreshStyleNonceMatchingItsPolicy) {
  const host::Context ctx = fixture_context();
  const auto first = host::serve_own_page(ctx, "/index.html");
  const auto second = host::serve_own_page(ctx, "/index.html");
  ASSERT_TRUE(first && second);

  std::vector<std::string> nonces;
  for (const auto* page : {&*first, &*second}) {
    EXPECT_EQ(page->content_type, "text/html");
    // No placeholder may remain anywhere in the served body.
    EXPECT_EQ(page->body.find(host::kStyleNoncePlaceholder), std::string::npos);
    const std::vector<std::string> in_body = style_nonces(page->body);
    ASSERT_EQ(in_body.size(), 1u);
    nonces.push_back(in_body[0]);

    // The nonce follows the policy's own style-src sources as a quoted 'nonce-' source.
    EXPECT_EQ(directive(page->csp, "style-src"), "'self' 'unsafe-inline' 'nonce-" + in_body[0] + "'");
    EXPECT_EQ(directive(page->csp, "script-src"),
              "'self' 'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng=' "
              "'sha256-IDFq7d/Hn/svROXRofEA5cHxyWcg990vr5oeTsS1xPQ=' "
              "'sha256-uOm5ugk+rtscJTsGYzraU4pdhfr48UR5G3pOqJ7aLfs='");
    // Every other directive is the policy's own, in its order.
    EXPECT_TRUE(
        page->csp.starts_with("base-uri 'none'; connect-src 'none'; default-src 'self'; form-action https:; "
                              "img-src 'self' data: https://www.google.com https://*.gstatic.com; "
                              "object-src 'none'; script-src 'self' 'sha256-"))
        << page->csp;

    // Apart from the nonce, the page is served as stored.
    std::string restored = page->body;
    // Putting the placeholder back where the nonce stands must give the stored file exactly, so
    // nothing else in the body is rewritten.
    restored.replace(restored.find(in_body[0]), in_body[0].size(), host::kStyleNoncePlaceholder);
    EXPECT_EQ(restored, fixture::read_bytes(std::string(OB_FIXTURE_PAGES_DIR) + "/index.html"));
  }
  // Two requests for the same page get different nonces.
  EXPECT_NE(nonces[0], nonces[1]);
}

TEST(OwnPages, EachPlaceholderGetsANonceOfItsOwn) {
  // This page has two placeholders and no inline scripts, so each placeholder gets its own nonce
  // and script-src stays as the policy has it.
  const auto page = host::serve_own_page(fixture_context(), "/two-styles.html");
  ASSERT_TRUE(page);
  const std::vector<std::string> nonces = style_nonces(page->body);
  ASSERT_EQ(nonces.size(), 2u);
  EXPECT_NE(nonces[0], nonces[1]);
  EXPECT_EQ(directive(page->csp, "style-src"),
            "'self' 'unsafe-inline' 'nonce-" + nonces[0] + "' 'nonce-" + nonces[1] + "'");
  EXPECT_EQ(directive(page->csp, "script-src"), "'self'");
}

TEST(OwnPages, OtherFilesKeepTheirBytesAndThePlainPolicy) {
  struct Case {
    const char* path;
    const char* content_type;
  };
  // A PNG is typed image/png, an unrecognised file falls back to application/octet-stream, and
  // both get the unmodified policy text.
  for (const Case& c : {Case{"/logo.png", "image/png"}, Case{"/nested/empty.txt", "application/octet-stream"}}) {
    const auto page = host::serve_own_page(fixture_context(), c.path);
    ASSERT_TRUE(page) << c.path;
    EXPECT_EQ(page->content_type, c.content_type);
    EXPECT_EQ(page->body, fixture::read_bytes(std::string(OB_FIXTURE_PAGES_DIR) + c.path));
    EXPECT_EQ(page->csp, host::policy_text(context::content_security_policy()));
  }
}

TEST(OwnPages, UnknownPathsAndAMissingTableServeNothing) {
  // A path without its leading slash misses, as in the asset table. A default context with no
  // asset provider returns nothing rather than failing.
  EXPECT_FALSE(host::serve_own_page(fixture_context(), "/nope.html"));
  EXPECT_FALSE(host::serve_own_page(fixture_context(), "index.html"));
  EXPECT_FALSE(host::serve_own_page(host::Context{}, "/index.html"));
}

}  // namespace
