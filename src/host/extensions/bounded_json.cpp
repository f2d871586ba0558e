#include "host/extensions/bounded_json.h"

#include <string>

namespace host::extensions {

base::Result<base::Json> parse_bounded_json(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return base::error("the message is too large");
  auto parsed = base::json_parse(text, kMaxJsonDepth);
  if (!parsed) return base::error("the message is not valid JSON: " + parsed.error_text());
  return parsed;
}

std::string json_text(const base::Json& value) {
  return value.dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

}  // namespace host::extensions
