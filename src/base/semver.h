#pragma once
// Version numbers after Semantic Versioning 2.0.0.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base {

struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers after '-'
  std::vector<std::string> build;  // dot-separated identifiers after '+'
};

Result<Version> parse_version(std::string_view text);
std::string version_text(const Version& v);
// Precedence: <0, 0, >0. Build metadata is ignored.
int compare_precedence(const Version& a, const Version& b);

}  // namespace base
