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

// How json_dump writes the characters outside ASCII. Both forms give the same value wherever a page
// reads them, so the plain one is the form for a script: the engine takes a script to run as UTF-8
// text, and JavaScript reads every JSON text as an expression (U+2028 and U+2029 inside strings too).
// JSON written into an HTML <script> element needs more than either form: a "</script>" or "<!--"
// inside a string would end or change the element, and neither form escapes "<".
enum class JsonChars {
  kUtf8,     // as they are
  kEscaped,  // as \u escapes: the text is ASCII whatever the value holds
};

// The compact JSON text of `value`. It never fails: a string that is not valid UTF-8 (text from a
// page or a file) is written with U+FFFD in place of each ill-formed part.
std::string json_dump(const Json& value, JsonChars chars = JsonChars::kUtf8);

// The JSON type name of a value, as error texts say it ("string", "object", "number", ...).
const char* json_type_name(const Json& v);

}  // namespace base
