#include "host/updater/release_signature.h"

#include <optional>
#include <string>

namespace host::updater {
namespace {

constexpr std::string_view kVersionToken = "version:";

// The value of the comment's version token; minisign separates its own tokens with tabs.
std::optional<std::string_view> signed_version(std::string_view comment) {
  while (!comment.empty()) {
    const size_t start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    comment.remove_prefix(start);
    const std::string_view token = comment.substr(0, comment.find_first_of(" \t"));
    if (token.starts_with(kVersionToken)) return token.substr(kVersionToken.size());
    comment.remove_prefix(token.size());
  }
  return std::nullopt;
}

}  // namespace

base::Status verify_release(const PublicKey& key, const Release& release, std::string_view package) {
  auto comment = verify_signature(key, package, release.signature);
  if (!comment) return comment.error();

  auto token = signed_version(*comment);
  if (!token) return base::error("signature: the trusted comment names no version");
  const std::string expected = base::version_text(release.version);
  auto signed_for = base::parse_version(*token);
  // The same version written the same way: build metadata counts here, unlike in precedence.
  if (!signed_for || base::version_text(*signed_for) != expected) {
    return base::error("signature: signed for version " + std::string(*token) + ", but the release is " + expected);
  }
  return base::ok();
}

}  // namespace host::updater
