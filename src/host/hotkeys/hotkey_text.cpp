// The text <-> key rule in both directions (declared in host/hotkey.h): what the user writes in the
// shortcut file and the editor, and how messages name a hotkey.

#include <string>

#include "host/hotkey.h"
#include "host/hotkeys/key_codes.h"

namespace host {

// The key is set anew by each key token, so the last one decides: in "Ctrl+X+q" the "q" looks up
// "Keyq", finds nothing and leaves the whole text without a key.
std::optional<Hotkey> parse_hotkey_text(std::string_view text) {
  Hotkey hotkey;
  std::optional<uint32_t> key;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    const std::string_view token =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (token == "Ctrl") {
      hotkey.modifiers |= kCtrl;
    } else if (token == "Alt") {
      hotkey.modifiers |= kAlt;
    } else if (token == "Shift") {
      hotkey.modifiers |= kShift;
    } else {
      std::string name;
      // This test runs before "Left" and "Right", so "X" becomes "KeyX" and "5" becomes "Digit5";
      // a byte of 0x80 or above goes to the plain lookup instead.
      if (token.size() == 1 && static_cast<unsigned char>(token[0]) < 0x80) {
        name = (token[0] >= '0' && token[0] <= '9' ? "Digit" : "Key") + std::string(token);
      } else if (token == "Left") {
        name = "ArrowLeft";
      } else if (token == "Right") {
        name = "ArrowRight";
      } else {
        name = std::string(token);
      }
      key = key_code_from_name(name);
      hotkey.code_name = key ? std::move(name) : std::string();
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // An empty text, or one ending in "+", ends on an empty token, which names no key.
  if (!key) return std::nullopt;
  hotkey.key_code = *key;
  return hotkey;
}

std::string hotkey_text(const Hotkey& hotkey) {
  const std::string text = modifiers_text(hotkey.modifiers);
  const auto code = hotkeys::code_name_of(hotkey.key_code);
  if (!code) return text + "key " + std::to_string(hotkey.key_code);
  // Only the last character is kept: "KeyX" is written "X" and "Digit1" "1", which is what the
  // parser above accepts back.
  if (code->starts_with("Key") || code->starts_with("Digit")) return text + std::string(code->substr(code->size() - 1));
  if (*code == "ArrowLeft") return text + "Left";
  if (*code == "ArrowRight") return text + "Right";
  return text + std::string(*code);
}

}  // namespace host
