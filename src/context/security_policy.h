#pragma once
// The content-security policy of the application's own pages.

#include <string>
#include <utility>
#include <vector>

namespace context {

// Directive name -> its sources separated by single spaces, in the order the policy text is written.
// The host adds each page's script hashes and style nonce when it serves the page.
std::vector<std::pair<std::string, std::string>> content_security_policy();

}  // namespace context
