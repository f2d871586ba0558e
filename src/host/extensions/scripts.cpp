/*
 * Builds the scripts the engine injects. Each one wraps a function's source in an immediately
 * called expression whose first argument is the shared chrome_api script text.
 */
#include "host/extensions/scripts.h"

#include "base/json.h"

namespace host::extensions {
namespace js {
extern const char chrome_api[];
extern const char extension_page[];
extern const char extension_relay[];
extern const char content_world[];
}  // namespace js

std::string extension_page_script() { return std::string("(") + js::extension_page + ")(" + js::chrome_api + ");\n"; }

std::string extension_relay_script() { return js::extension_relay; }

std::string content_world_script(std::string_view extension_id, std::string_view channel) {
  // The extension id and the channel go in as JSON string literals from json_dump, so each arrives
  // in the script quoted, e.g. abc becomes "abc".
  return std::string("(") + js::content_world + ")(" + js::chrome_api + ", " +
         base::json_dump(base::Json(std::string(extension_id))) + ", " +
         base::json_dump(base::Json(std::string(channel))) + ");\n";
}

}  // namespace host::extensions
