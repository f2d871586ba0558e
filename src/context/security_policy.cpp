#include "context/security_policy.h"

namespace context {

std::vector<std::pair<std::string, std::string>> content_security_policy() {
  return {
      {"base-uri", "'none'"},
      // The command channel is a script-message handler of the web view, not a network request, so
      // the own pages need no connection of any kind.
      {"connect-src", "'none'"},
      {"default-src", "'self'"},
      {"form-action", "https:"},
      // The start page shows site icons from the search engine's favicon service, which redirects
      // to its static-content hosts.
      {"img-src", "'self' data: https://www.google.com https://*.gstatic.com"},
      {"object-src", "'none'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
  };
}

}  // namespace context
