#include "shortcuts/keys.h"

namespace shortcuts {

// The panel's shim (shell/js/panel_shim.js) and the bundled extension's manifest repeat this record;
// a test holds them to it.
Keys default_keys() { return Keys{"Ctrl+Shift+X", "Ctrl+Shift+Z", ""}; }

std::string json_quote(const std::string& text) { return base::json_dump(base::Json(text)); }

base::Json keys_to_value(const Keys& keys) {
  return base::Json{{"activate", keys.activate}, {"analyze", keys.analyze}, {"visibility", keys.visibility}};
}

std::string keys_to_json_bytes(const Keys& keys) {
  // Written by hand so the field order is the record's, whatever order a JSON object keeps.
  return "{\"activate\":" + json_quote(keys.activate) + ",\"analyze\":" + json_quote(keys.analyze) +
         ",\"visibility\":" + json_quote(keys.visibility) + "}";
}

std::string keys_file_text(const Keys& keys) {
  return "{\n  \"activate\": " + json_quote(keys.activate) + ",\n  \"analyze\": " + json_quote(keys.analyze) +
         ",\n  \"visibility\": " + json_quote(keys.visibility) + "\n}";
}

std::string debug_keys(const Keys& keys) {
  return "Keys { activate: " + json_quote(keys.activate) + ", analyze: " + json_quote(keys.analyze) +
         ", visibility: " + json_quote(keys.visibility) + " }";
}

}  // namespace shortcuts
