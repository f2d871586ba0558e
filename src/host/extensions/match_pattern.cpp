/*
 * Turns one extension match pattern into engine patterns. The pattern is split into scheme, host
 * with an optional port, and path. Web schemes are checked and kept, other schemes that are listed
 * give nothing, and anything else is refused. pattern_names_page reuses the conversion and
 * compares only scheme and host against a parsed address.
 */
#include "host/extensions/match_pattern.h"

#include <algorithm>
#include <cctype>

#include "base/url.h"

namespace host::extensions {
namespace {

constexpr std::string_view kKnownOtherSchemes[] = {"file", "ftp", "urn", "ws", "wss"};

base::Error malformed(std::string_view pattern, std::string_view why) {
  return base::error("invalid match pattern \"" + std::string(pattern) + "\": " + std::string(why));
}

}  // namespace

base::Result<std::vector<std::string>> engine_patterns_for(std::string_view pattern) {
  if (pattern == "<all_urls>") return std::vector<std::string>{"http://*/*", "https://*/*"};

  const std::size_t separator = pattern.find("://");
  if (separator == std::string_view::npos) return malformed(pattern, "missing \"://\"");
  const std::string_view scheme = pattern.substr(0, separator);
  const std::string_view rest = pattern.substr(separator + 3);

  bool web_scheme = scheme == "*" || scheme == "http" || scheme == "https";
  if (!web_scheme) {
    for (std::string_view other : kKnownOtherSchemes) {
      // A listed scheme that is not http or https is a valid pattern with no engine patterns. Any
      // other scheme is refused as malformed.
      if (scheme == other) return std::vector<std::string>{};
    }
    return malformed(pattern, "unsupported scheme");
  }

  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return malformed(pattern, "missing path");
  std::string_view host = rest.substr(0, slash);
  const std::string_view path = rest.substr(slash);

  // A port (":8080" or ":*") ends the host part.
  if (const std::size_t colon = host.rfind(':');
      colon != std::string_view::npos && host.find(']') == std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    bool valid_port = port == "*" || (!port.empty() && port.size() <= 5 &&
                                      port.find_first_not_of("0123456789") == std::string_view::npos);
    if (!valid_port) return malformed(pattern, "invalid port");
    host = host.substr(0, colon);
  }
  if (host.empty()) return malformed(pattern, "missing host");
  if (const std::size_t star = host.find('*'); star != std::string_view::npos) {
    // "*" alone, or "*." followed by at least one character with no further '*', is accepted.
    // "*.a*b" and "a.*.com" are refused.
    bool subdomain_wildcard =
        host == "*" || (host.size() > 2 && host.substr(0, 2) == "*." && host.find('*', 1) == std::string_view::npos);
    if (!subdomain_wildcard) return malformed(pattern, "'*' in the host must stand alone or begin \"*.\"");
  }

  std::vector<std::string> out;
  for (std::string_view s : {std::string_view("http"), std::string_view("https")}) {
    if (scheme == "*" || scheme == s) out.push_back(std::string(s) + "://" + std::string(host) + std::string(path));
  }
  return out;
}

bool pattern_names_page(std::string_view match_pattern, std::string_view address) {
  auto patterns = engine_patterns_for(match_pattern);
  auto page = base::parse_url(address);
  if (!patterns || !page) return false;
  const std::string host = page->hostname();
  for (const std::string& pattern : *patterns) {
    const std::size_t separator = pattern.find("://");
    // Every engine pattern has a path that starts with '/', so the host is the text between "://"
    // and the next '/'. It is lower-cased before comparison.
    std::string pattern_host = pattern.substr(separator + 3, pattern.find('/', separator + 3) - separator - 3);
    std::transform(pattern_host.begin(), pattern_host.end(), pattern_host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (pattern.substr(0, separator) != page->scheme()) continue;
    if (pattern_host == "*" || pattern_host == host) return true;
    // "*.example.com" names example.com and every name below it.
    if (pattern_host.starts_with("*.")) {
      const std::string_view parent = std::string_view(pattern_host).substr(2);
      // With the pattern "*.example.com", "example.com" and "a.b.example.com" match.
      // "badexample.com" does not, because the character before "example.com" must be a '.'.
      if (host == parent ||
          (host.size() > parent.size() && host.ends_with(parent) && host[host.size() - parent.size() - 1] == '.')) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace host::extensions
