#pragma once
// Finding a page's inline scripts the way an HTML parser sees them, and the CSP source that allows
// each one to run.

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The text of every script element without a `src` attribute, exactly as written between its
// start and end tags, in document order. Comments and the raw text of style, title and textarea
// elements are skipped, as a parser skips them. Throws std::runtime_error for a script element
// that is never closed.
std::vector<std::string_view> inline_script_texts(std::string_view html);

// "'sha256-<base64 of the SHA-256 of text>'"
std::string csp_script_hash(std::string_view text);

}  // namespace tools
