/*
 * Checks that the application context built over the fixture page table carries the product
 * identity, the parsed version, the content security policy and the updater settings. It also
 * checks that converting it to the host's context keeps all of these, together with an asset
 * provider over the same table. Each policy is compared as text through host::policy_text, so
 * every check pins both the directive order and the exact source lists.
 */
#include <gtest/gtest.h>

#include "base/semver.h"
#include "context/context.h"
#include "context/security_policy.h"
#include "fixture_pages.h"
#include "host/own_pages.h"

namespace {

// Expected text of the application policy: each directive is its name, a space and its sources,
// and directives are joined by "; " in the order content_security_policy() yields them.
constexpr const char* kPolicy =
    "base-uri 'none'; connect-src 'none'; default-src 'self'; form-action https:; "
    "img-src 'self' data: https://www.google.com https://*.gstatic.com; object-src 'none'; "
    "script-src 'self'; style-src 'self' 'unsafe-inline'";

TEST(AppContext, PolicyTextHasTheEightDirectivesInOrder) {
  EXPECT_EQ(host::policy_text(context::content_security_policy()), kPolicy);
}

TEST(AppContext, PolicyTextJoinsDirectivesAndLeavesASourcelessDirectiveBare) {
  // An empty list gives an empty string. A directive with empty sources is written as its bare
  // name with no trailing space, and the given order is kept rather than sorted.
  EXPECT_EQ(host::policy_text({}), "");
  EXPECT_EQ(host::policy_text({{"upgrade-insecure-requests", ""}, {"img-src", "'self' data:"}}),
            "upgrade-insecure-requests; img-src 'self' data:");
}

TEST(AppContext, CarriesTheApplicationsIdentity) {
  const context::AppContext ctx = context::build_app_context(fixture::pages());
  EXPECT_EQ(ctx.config.product_name, "Obrinthal Desktop");
  EXPECT_EQ(ctx.config.version, "1.6.6");
  EXPECT_EQ(ctx.config.identifier, "app.obrinthal.desktop");
  EXPECT_EQ(host::policy_text(ctx.config.csp), kPolicy);

  // The package side repeats the display name, holds a separate lower-case hyphenated package
  // name, and splits the version into numeric parts with no pre-release or build tags.
  EXPECT_EQ(ctx.package.name, "Obrinthal Desktop");
  EXPECT_EQ(ctx.package.package_name, "obrinthal-desktop");
  EXPECT_EQ(ctx.package.authors, "");
  EXPECT_EQ(ctx.package.description, "");
  EXPECT_EQ(ctx.package.version.major, 1u);
  EXPECT_EQ(ctx.package.version.minor, 6u);
  EXPECT_EQ(ctx.package.version.patch, 6u);
  EXPECT_TRUE(ctx.package.version.pre.empty());
  EXPECT_TRUE(ctx.package.version.build.empty());
}

TEST(AppContext, HandsTheHostEverythingItServesAndChecks) {
  const context::AppContext ctx = context::build_app_context(fixture::pages());
  // Copy-initialises a host::Context from the AppContext, so AppContext must convert to it; the
  // rest of the test checks what survives that conversion.
  const host::Context h = ctx;
  EXPECT_EQ(h.product_name, "Obrinthal Desktop");
  EXPECT_EQ(h.identifier, "app.obrinthal.desktop");
  EXPECT_EQ(base::version_text(h.version), "1.6.6");
  EXPECT_EQ(host::policy_text(h.csp), kPolicy);
  EXPECT_EQ(h.grants.size(), 20u);
  EXPECT_EQ(h.updater.endpoints, std::vector<std::string>{"https://obrinthal.app/desktop/latest.json"});
  EXPECT_EQ(h.updater.install_mode, "passive");
  EXPECT_EQ(h.updater.pubkey.size(), 152u);

  // The asset provider is the table the context was built over.
  ASSERT_TRUE(h.assets);
  // One listed entry per fixture page shows that the provider was built over that table and not
  // another.
  EXPECT_EQ(h.assets->list().size(), fixture::pages().pages.size());
  EXPECT_TRUE(h.assets->get("/index.html").has_value());

  // The executable's own icon, at every size it holds.
  EXPECT_EQ(h.default_window_icons.size(), 7u);
}

}  // namespace
