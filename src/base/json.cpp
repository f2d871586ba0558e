#include "base/json.h"

#include <string>

namespace base {

Result<Json> json_parse(std::string_view text) {
  // The parser takes a NUL byte for the end of its input and would pass over whatever follows it;
  // no JSON text holds one, inside a string or out.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return error("invalid JSON: a NUL byte at offset " + std::to_string(nul));
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return error(e.what());
  }
}

const char* json_type_name(const Json& v) { return v.type_name(); }

}  // namespace base
