#pragma once
// Finding an extension's file for an address or a manifest entry, without ever leaving its folder,
// and the content type it is served with.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/paths.h"

namespace host::extensions {

// The largest file of an extension that is read: a page, a script or style sheet, an image, a font
// or a WebAssembly module is each read whole into memory before it is served or installed.
inline constexpr std::size_t kMaxResourceBytes = std::size_t{64} * 1024 * 1024;

struct ResourceLookup {
  enum class Outcome { Found, NotFound, Refused };
  Outcome outcome = Outcome::NotFound;
  base::Path file;     // the resolved file, when found
  std::string reason;  // why not, otherwise
};

// The file that the path of a `chrome-extension://<id>/<path>` address names inside `root` (an
// absolute, canonical folder). `url_path` is the address's path as the engine hands it over, still
// percent-encoded. A segment that decodes to "." or "..", or one that holds a slash, a backslash or a
// NUL, is refused; so is any file whose real location, after following links, lies outside `root`.
// A missing file, or a folder, is not found.
ResourceLookup resolve_url_path(const base::Path& root, std::string_view url_path);

// The same for a file named in the manifest, a path relative to the extension's folder.
ResourceLookup resolve_manifest_path(const base::Path& root, std::string_view relative_path);

// The content type for a file's name, by its extension ("application/octet-stream" when unknown).
// Text types name UTF-8, the encoding extension files are written in.
std::string content_type_for(const base::Path& file);

}  // namespace host::extensions
