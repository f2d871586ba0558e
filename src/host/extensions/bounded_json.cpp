#include "host/extensions/bounded_json.h"

#include <string>

#include "host/glib/gobject.h"
#include "host/glib/resources.h"

namespace host::extensions {

base::Result<base::Json> parse_bounded_json(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return base::error("the message is too large");
  auto parsed = base::json_parse(text, kMaxJsonDepth);
  if (!parsed) return base::error("the message is not valid JSON: " + parsed.error_text());
  return parsed;
}

base::Result<std::string> posted_text(JSCValue* value, std::size_t max_bytes) {
  const auto too_large = [max_bytes] {
    return base::error("the message is larger than " + std::to_string(max_bytes) + " bytes");
  };
  // The engine counts UTF-16 units, and each of them takes at least one byte of UTF-8, so a string
  // longer than the bound in units is too large in bytes as well.
  auto length = glib::adopt(jsc_value_object_get_property(value, "length"));
  if (!length || !jsc_value_is_number(length.get())) return base::error("the message is not text");
  if (jsc_value_to_double(length.get()) > static_cast<double>(max_bytes)) return too_large();
  glib::Bytes bytes(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  if (size > max_bytes) return too_large();
  return std::string(data ? data : "", size);
}

}  // namespace host::extensions
