#pragma once
// Extension identifiers: 32 letters a-p, the browser's own form, so an extension keeps the
// identifier (and with it its storage and its page addresses) that it has in a browser.

#include <string>
#include <string_view>

#include "base/paths.h"
#include "base/result.h"

namespace host::extensions {

// True for exactly 32 lower-case letters between 'a' and 'p'.
bool is_extension_id(std::string_view text);

// The identifier of a manifest `key`: the SHA-256 of the base64-decoded key, its first 32 hex
// digits mapped 0-f to a-p. An error when the key is not valid base64.
base::Result<std::string> extension_id_from_key(std::string_view base64_key);

// The identifier of an extension without a key, from its folder's absolute path.
std::string extension_id_from_path(const base::Path& absolute_folder);

}  // namespace host::extensions
