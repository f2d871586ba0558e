#pragma once
// Serving the application's own pages under obrinthal://app with their content-security policy.

#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host {

struct ServedPage {
  std::string body;
  std::string content_type;
  std::string csp;  // the Content-Security-Policy header value
};

// The policy text of the directive list: "name sources; name sources".
std::string policy_text(const std::vector<std::pair<std::string, std::string>>& directives);

// The page at `path` ("/index.html") with a fresh style nonce and the page's script hashes in its
// policy, or nothing for a path outside the table or a stream that does not decode.
std::optional<ServedPage> serve_own_page(const Context& context, std::string_view path);

}  // namespace host
