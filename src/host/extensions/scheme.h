#pragma once
// Serving `chrome-extension://<id>/<path>` in one web context from each extension's own folder.

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/paths.h"

namespace host::extensions {

inline constexpr std::string_view kExtensionScheme = "chrome-extension";

// Extension identifier -> its canonical folder.
using ExtensionFolders = std::map<std::string, base::Path, std::less<>>;

// The identifier and the still-encoded path of a chrome-extension: address; nothing for another one.
struct ExtensionAddress {
  std::string id;
  std::string path;
};
std::optional<ExtensionAddress> split_extension_address(std::string_view address);

// Registers the scheme on the context (secure, CORS-enabled, answered from `folders`). A context
// takes one handler per scheme, so this is called once per context.
void register_extension_scheme(WebKitWebContext* context, ExtensionFolders folders);

}  // namespace host::extensions
