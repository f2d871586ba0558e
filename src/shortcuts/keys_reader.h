#pragma once
// Reading a Keys record from JSON: from a value the page sent, and from the bytes of the file.
// Both give unvalidated records; fields that are absent take their defaults.

#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "shortcuts/keys.h"

namespace shortcuts {

// The object form: `activate`, `analyze`, `visibility` must be JSON strings; other keys are ignored.
base::Result<Keys> keys_from_object(const base::Json& object);
// The array form: up to three JSON strings, in field order.
base::Result<Keys> keys_from_array(const base::Json& array);
// An array or an object, as above; any other value fails with "invalid type: …, expected struct Keys".
base::Result<Keys> keys_from_json(const base::Json& value);

// The file's bytes, read strictly: one JSON array or object in the forms above, nothing after it but
// white space, no byte-order mark, each of the three keys at most once.
base::Result<Keys> parse_keys_file(std::string_view bytes);

// How reader messages name a value that was found: `null`, `boolean true`, `number 5`,
// `string "x"`, `array`, `object`.
std::string describe_json_value(const base::Json& value);

}  // namespace shortcuts
