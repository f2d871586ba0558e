#pragma once
// JSON from a page: the channel parses text that scripts wrote, so it caps both the size and the
// nesting depth before anything walks the value recursively.

#include <jsc/jsc.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace host::extensions {

inline constexpr std::size_t kMaxMessageBytes = std::size_t{8} * 1024 * 1024;
inline constexpr int kMaxJsonDepth = 128;

// Parses one JSON text of at most kMaxMessageBytes whose nesting is at most kMaxJsonDepth deep.
base::Result<base::Json> parse_bounded_json(std::string_view text);

// The text of a string that a page posted, read by its byte length, so that a NUL inside it reaches
// the parser, which refuses it, instead of cutting the text short. A string of more than `max_bytes`
// is refused from its length alone, before it is copied out of the engine. `value` is a string.
base::Result<std::string> posted_text(JSCValue* value, std::size_t max_bytes);

}  // namespace host::extensions
