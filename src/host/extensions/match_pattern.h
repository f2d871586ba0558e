#pragma once
// Content-script match patterns ("<all_urls>", "*://*.example.com/*", "https://host/path*") turned
// into the engine's allow-list patterns ("scheme://host/path", '*' wildcards in host and path).

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace host::extensions {

// The engine patterns that cover one match pattern. Content scripts run in web pages only, so a
// pattern for another scheme (file, ftp, ...) yields none; "*" and "<all_urls>" stand for http and
// https. The engine compares host names without the port, so a pattern's port is dropped and the
// pattern covers every port of that host. An error names what is malformed.
base::Result<std::vector<std::string>> engine_patterns_for(std::string_view match_pattern);

// Whether a page at `address` (an address or an origin) is one that the match pattern names, by its
// scheme and host alone: what the pattern says of the path is not asked of a page, and, as above,
// the port is not compared. A malformed pattern names no page.
bool pattern_names_page(std::string_view match_pattern, std::string_view address);

}  // namespace host::extensions
