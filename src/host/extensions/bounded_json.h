#pragma once
// JSON from a page: the channel parses text that scripts wrote, so it caps both the size and the
// nesting depth before anything walks the value recursively.

#include <cstddef>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace host::extensions {

inline constexpr std::size_t kMaxMessageBytes = 8 * 1024 * 1024;
inline constexpr int kMaxJsonDepth = 128;

// Parses one JSON text of at most kMaxMessageBytes whose nesting is at most kMaxJsonDepth deep.
base::Result<base::Json> parse_bounded_json(std::string_view text);

// The text of a value; invalid UTF-8 in strings is replaced rather than thrown on.
std::string json_text(const base::Json& value);

}  // namespace host::extensions
