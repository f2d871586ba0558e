#pragma once
// JSON from a page: the channel parses text that scripts wrote, so it caps both the size and the
// nesting depth before anything walks the value recursively.

#include <jsc/jsc.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "host/extensions/storage.h"

namespace host::extensions {

// A storage.set whose items fit the storage quota must pass the channel, so that a set over the
// quota hears the quota's own refusal. The quota counts the area's JSON text as its file keeps it;
// the channel carries the same items as the page's JSON.stringify writes them. The two agree on
// keys, strings (the same escapes) and structure and differ only in numbers: the page writes a
// whole number below 10^21 in full, "100000000000000000000," (22 bytes), where the file keeps its
// shortest form, "1e+20," (6 bytes). So the page's text of items that fit the quota is at most 11/3
// of the quota, and four times the quota holds it with room for the request around the items.
inline constexpr std::size_t kMaxMessageBytes = 4 * kMaxStorageBytes;
inline constexpr int kMaxJsonDepth = 128;

// Parses one JSON text of at most kMaxMessageBytes whose nesting is at most kMaxJsonDepth deep.
base::Result<base::Json> parse_bounded_json(std::string_view text);

// The text of a string that a page posted, read by its byte length, so that a NUL inside it reaches
// the parser, which refuses it, instead of cutting the text short. A string of more than `max_bytes`
// is refused from its length alone, before it is copied out of the engine. `value` is a string.
base::Result<std::string> posted_text(JSCValue* value, std::size_t max_bytes);

}  // namespace host::extensions
