#pragma once
// The application context: every piece of configuration the host needs, compiled in and assembled
// once at start-up on a thread of its own. Nothing in it changes afterwards.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/semver.h"
#include "context/page_table.h"
#include "context/permissions.h"
#include "host/host.h"

namespace context {

// The values the application sets; everything else is the host's default.
struct AppConfig {
  std::string product_name;  // "Obrinthal Desktop"
  std::string version;       // "1.6.6"
  std::string identifier;    // names the per-user local-data folder
  std::vector<std::pair<std::string, std::string>> csp;
  host::UpdaterSettings updater;
};

struct PackageInfo {
  std::string name;  // the product name
  base::Version version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct AppContext {
  AppConfig config;
  std::shared_ptr<const host::AssetProvider> assets;
  std::vector<host::Icon> default_window_icons;  // every size; none when the icon could not be loaded
  PackageInfo package;
  ManifestMap manifests;
  host::GrantTable grants;

  // The record the host keeps for the life of the process.
  operator host::Context() const;
};

// Builds the context over the embedded-page table. Every value is a constant, so there is no
// failure result: an invalid constant is a defect of the build and throws.
AppContext build_app_context(const PageTable& pages);

}  // namespace context
