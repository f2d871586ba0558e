#pragma once
// The one JSON type of the code.

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace base {

using Json = nlohmann::json;

// Parses one JSON text; only white space may follow the value. Errors carry the parser's message.
Result<Json> json_parse(std::string_view text);
// The same for text from a less trusted source: arrays and objects nested deeper than `max_depth`
// are refused.
Result<Json> json_parse(std::string_view text, int max_depth);

// The JSON type name of a value, as error texts say it ("string", "object", "number", ...).
const char* json_type_name(const Json& v);

}  // namespace base
