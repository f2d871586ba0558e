#pragma once
// The user's three shortcuts: the record, its default, and every form in which it is written.

#include <string>

#include "base/json.h"

namespace shortcuts {

// Accelerator texts; an empty text means the action has no shortcut. A record in force is always
// canonical (see validate.h): each field empty or "Ctrl+", "Alt+", "Shift+" (those present, in that
// order) then an upper-case letter, a digit or F1 to F12, and no two non-empty fields equal.
struct Keys {
  std::string activate;    // show or hide the side panel
  std::string analyze;     // analyse the page in the browser area
  std::string visibility;  // cycle the extension's display mode

  bool operator==(const Keys&) const = default;
};

Keys default_keys();

// {"activate": …, "analyze": …, "visibility": …}, each a JSON string.
base::Json keys_to_value(const Keys& keys);
// The same object as compact UTF-8 text, fields in the order activate, analyze, visibility.
std::string keys_to_json_bytes(const Keys& keys);
// The five-line text of the shortcut file: no byte-order mark, "\n" line ends, none after "}".
std::string keys_file_text(const Keys& keys);
// For the log: Keys { activate: "…", analyze: "…", visibility: "…" }
std::string debug_keys(const Keys& keys);

// A text as one JSON string (quotation mark, backslash and control characters escaped; bytes that
// are not UTF-8 replaced, so writing a record never fails).
std::string json_quote(const std::string& text);

}  // namespace shortcuts
