#include "base/json.h"

#include <string>

namespace base {
namespace {

struct TooDeep {};

Result<Json> parse(std::string_view text, const Json::parser_callback_t& callback) {
  // The parser takes a NUL byte for the end of its input and would pass over whatever follows it;
  // no JSON text holds one, inside a string or out.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return error("a NUL byte at offset " + std::to_string(nul));
  }
  try {
    return Json::parse(text.begin(), text.end(), callback);
  } catch (const TooDeep&) {
    return error("nested too deeply");
  } catch (const Json::exception& e) {
    return error(e.what());
  }
}

}  // namespace

Result<Json> json_parse(std::string_view text) { return parse(text, nullptr); }

Result<Json> json_parse(std::string_view text, int max_depth) {
  // The callback sees each value as the parser reaches it, with the number of arrays and objects
  // around it, and stops the parser before a deep text can exhaust the stack.
  return parse(text, [max_depth](int enclosing, Json::parse_event_t, Json&) {
    if (enclosing >= max_depth) throw TooDeep{};
    return true;
  });
}

std::string json_dump(const Json& value, JsonChars chars) {
  return value.dump(-1, ' ', chars == JsonChars::kEscaped, Json::error_handler_t::replace);
}

const char* json_type_name(const Json& v) { return v.type_name(); }

}  // namespace base
