#pragma once
// The application's own origin, obrinthal://app, and serving its pages there with their
// content-security policy.

#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host {

// The origin the host serves the own pages under: "obrinthal://app".
std::string own_origin();

// Whether `address` lies on the own origin. Both hosts judge a view's page with this before a grant
// for own pages may admit its calls. The origin is scheme, host and port together, as the page's
// own `location.origin` has it, so obrinthal://app:8080 is another origin and no own page.
bool is_own_origin(const Url& address);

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
