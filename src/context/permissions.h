#pragma once
// Which page may call which command: the application's permission manifest and the grant table the
// host checks every call against. All constant, fixed when the application is built.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "host/host.h"

namespace context {

struct PermissionScope {
  std::vector<base::Json> allow;
  std::vector<base::Json> deny;
};

// One entry of a permission manifest.
struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<PermissionScope> scope;
  std::optional<std::vector<std::string>> platforms;  // absent: every platform
  std::optional<uint64_t> version;
};

// The permissions of one command group.
struct PermissionManifest {
  std::optional<std::vector<std::string>> default_permission_set;  // permission identifiers
  std::map<std::string, Permission> permissions;                   // by identifier, byte-wise ascending
  std::map<std::string, std::vector<std::string>> permission_sets;
  std::optional<base::Json> global_scope_schema;
};

// Manifest name -> manifest.
using ManifestMap = std::map<std::string, PermissionManifest>;

// The name of the application's own manifest.
inline constexpr std::string_view kAppManifestName = "__app-acl__";

// The manifests the application contributes: `__app-acl__`, with an allow and a deny permission for
// every application command.
ManifestMap permission_manifests();

// The 20 granted commands (the toolbar's thirteen and the host's four event commands, the shortcut
// editor's two, the extensions menu's one), each with one `local` grant: own pages only, in that one
// view, no window pattern.
host::GrantTable grant_table();

}  // namespace context
