/*
 * Fills the application context from compiled-in constants in one call, and converts it to the
 * host's record, which copies only what the host keeps: not the manifests or the package's name,
 * authors and description.
 */
#include "context/context.h"

#include "base/paths.h"
#include "context/embedded_assets.h"
#include "context/security_policy.h"
#include "context/updater_settings.h"
#include "context/window_icon.h"

namespace context {
namespace {

constexpr const char* kProductName = "Obrinthal Desktop";
constexpr const char* kVersion = "1.6.6";
constexpr const char* kPackageName = "obrinthal-desktop";

}  // namespace

AppContext::operator host::Context() const {
  host::Context c;
  c.product_name = config.product_name;
  c.identifier = config.identifier;
  // The parsed version from the package, not the configuration's string copy of it.
  c.version = package.version;
  c.csp = config.csp;
  c.assets = assets;
  c.grants = grants;
  c.default_window_icons = default_window_icons;
  c.updater = config.updater;
  return c;
}

AppContext build_app_context(const PageTable& pages) {
  AppContext ctx;
  ctx.config.product_name = kProductName;
  ctx.config.version = kVersion;
  ctx.config.identifier = std::string(base::kAppIdentifier);
  ctx.config.csp = content_security_policy();
  ctx.config.updater = updater_settings();

  // The provider keeps its own copy of the table, whose spans only view the page data, so that
  // data must outlive the context.
  ctx.assets = std::make_shared<EmbeddedAssets>(pages);
  ctx.default_window_icons = default_window_icons();

  ctx.package.name = kProductName;
  // value() throws when the constant does not parse.
  ctx.package.version = base::parse_version(kVersion).value();
  ctx.package.package_name = kPackageName;

  ctx.manifests = permission_manifests();
  ctx.grants = grant_table();
  return ctx;
}

}  // namespace context
