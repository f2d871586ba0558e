#pragma once
// The application context the host receives from the application (built by context/): identity,
// the content-security policy, the embedded pages, the grant table, the window icon and the
// updater's settings.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/semver.h"
#include "host/handles.h"

namespace host {

// The embedded pages, behind the host's asset-provider interface.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // The decoded bytes of the entry whose path equals `path` exactly ("/index.html"), or nothing.
  virtual std::optional<std::string> get(std::string_view path) const = 0;
  // Every (path, stored length) pair of the table.
  virtual std::vector<std::pair<std::string, std::size_t>> list() const = 0;
  // The page's CSP script sources ("'sha256-…'") in document order, with the global ones.
  virtual std::vector<std::string> script_hashes(std::string_view path) const = 0;
};

// One grant of one command: the caller must be an own page (`local`) shown in a view whose label
// matches one of the patterns.
struct CommandGrant {
  bool local = true;
  std::vector<std::string> window_patterns;  // globs over window labels
  std::vector<std::string> view_patterns;    // globs over view labels
};

// Command identifier -> grants. The host's four event commands are named by the constants below.
using GrantTable = std::map<std::string, std::vector<CommandGrant>>;

inline constexpr std::string_view kEventListen = "host:listen";
inline constexpr std::string_view kEventUnlisten = "host:unlisten";
inline constexpr std::string_view kEventEmit = "host:emit";
inline constexpr std::string_view kEventEmitTo = "host:emit_to";

// A decoded RGBA image.
struct Icon {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // the feed addresses
  std::string pubkey;                  // base64 of the minisign public-key file
  std::string install_mode;            // "passive"
};

struct Context {
  std::string product_name;
  std::string identifier;
  base::Version version;
  // Directive name -> sources, in the order the policy text is written.
  std::vector<std::pair<std::string, std::string>> csp;
  std::shared_ptr<const AssetProvider> assets;
  GrantTable grants;
  std::vector<Icon> default_window_icons;  // every size the icon holds; none: the desktop's default
  UpdaterSettings updater;
};

// The style-nonce placeholder that every own page's style element carries.
inline constexpr std::string_view kStyleNoncePlaceholder = "__OB_STYLE_NONCE__";
// The own origin: obrinthal://app
inline constexpr std::string_view kOwnScheme = "obrinthal";
inline constexpr std::string_view kOwnHost = "app";

const Context& app_context(const App& app);

}  // namespace host
