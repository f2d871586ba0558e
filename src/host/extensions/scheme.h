#pragma once
// Serving `chrome-extension://<id>/<path>` in one web context from each extension's own folder.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/extensions/access.h"
#include "host/extensions/extension.h"

namespace host::extensions {

inline constexpr std::string_view kExtensionScheme = "chrome-extension";

// The identifier and the still-encoded path of a chrome-extension: address; nothing for another one.
struct ExtensionAddress {
  std::string id;
  std::string path;
};
std::optional<ExtensionAddress> split_extension_address(std::string_view address);

// What the scheme asks of the runtime for each request: the extension of an identifier (null when
// none is installed) and who is asking.
struct SchemeSource {
  std::function<const Extension*(std::string_view id)> extension;
  std::function<Requester(WebKitURISchemeRequest*)> requester;
};

// Registers the scheme on the context (secure, CORS-enabled), answered from each extension's folder
// to those that may_load allows. A context takes one handler per scheme, so this is called once per
// context.
void register_extension_scheme(WebKitWebContext* context, SchemeSource source);

}  // namespace host::extensions
