/*
 * Parses an accelerator text into a host hotkey and packs a hotkey into one number. For
 * "Ctrl+Shift+X", Ctrl and Shift set their bits and "X" becomes KeyX. For "Alt+Left", Left becomes
 * ArrowLeft.
 */
#include "shortcuts/hotkey_text.h"

#include <string>

namespace shortcuts {

std::optional<host::Hotkey> parse_hotkey_text(std::string_view text) {
  host::Hotkey hotkey;
  std::optional<uint32_t> key;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    const std::string_view token =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (token == "Ctrl") {
      hotkey.modifiers |= host::kCtrl;
    } else if (token == "Alt") {
      hotkey.modifiers |= host::kAlt;
    } else if (token == "Shift") {
      hotkey.modifiers |= host::kShift;
    } else {
      std::string name;
      if (token.size() == 1 && static_cast<unsigned char>(token[0]) < 0x80) {
        name = (token[0] >= '0' && token[0] <= '9' ? "Digit" : "Key") + std::string(token);
      } else if (token == "Left") {
        name = "ArrowLeft";
      } else if (token == "Right") {
        name = "ArrowRight";
      } else {
        name = std::string(token);
      }
      key = host::key_code_from_name(name);
      // A failed lookup clears both the key and its name, so a bad last token undoes an earlier
      // good one.
      hotkey.code_name = key ? std::move(name) : std::string();
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // "Ctrl+" ends with an empty token, which is looked up as a name of its own.
  if (!key) return std::nullopt;
  hotkey.key_code = *key;
  return hotkey;
}

// Modifiers fill the bits from 16 up and the key code the bits below.
uint32_t hotkey_id(const host::Hotkey& hotkey) { return (hotkey.modifiers << 16) | hotkey.key_code; }

}  // namespace shortcuts
