#include "base/json.h"

namespace base {

Result<Json> json_parse(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return error(e.what());
  }
}

const char* json_type_name(const Json& v) { return v.type_name(); }

}  // namespace base
