#pragma once
// A hotkey: modifiers and a physical key, named by the W3C UI Events `code` names, independently of
// any display.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum Modifier : uint32_t { kCtrl = 1, kAlt = 2, kShift = 4, kSuper = 8 };

struct Hotkey {
  uint32_t modifiers = 0;  // Modifier bits
  uint32_t key_code = 0;   // from key_code_from_name
  std::string code_name;   // the W3C `code` name it came from ("KeyX")
  bool operator==(const Hotkey& o) const { return modifiers == o.modifiers && key_code == o.key_code; }
};
enum class HotkeyState { Pressed, Released };

// W3C UI Events `code` name ("KeyA", "Digit1", "F5", "ArrowLeft") -> key code; exact match.
std::optional<uint32_t> key_code_from_name(std::string_view code_name);

// From an accelerator text ("Ctrl+Shift+X", "F5", "Alt+Left") to the hotkey the host registers.
// Tokens between "+" signs, left to right: "Ctrl", "Alt", "Shift" (exact case) add their modifier;
// every other token names the key and replaces the key found so far: one ASCII digit is DigitN, any
// other one ASCII character is Key followed by it (so a lower-case letter names no key), "Left" and
// "Right" are the arrow keys, and anything else, the empty token included, is looked up as a key
// code name itself ("F5"). Nothing when the text ends without a key.
std::optional<Hotkey> parse_hotkey_text(std::string_view text);

// The way back, as messages name a hotkey: its modifiers, then its key as the user writes it
// ("Ctrl+Shift+X", "Alt+Left", "Ctrl+1", "F5").
std::string hotkey_text(const Hotkey& hotkey);

// How every text of a hotkey begins: each present modifier and a "+", in the order Ctrl, Alt, Shift,
// Super ("Ctrl+Shift+" for kCtrl | kShift, "" for none). The shortcut editor's page writes the same
// order.
inline std::string modifiers_text(uint32_t modifiers) {
  std::string text;
  if (modifiers & kCtrl) text += "Ctrl+";
  if (modifiers & kAlt) text += "Alt+";
  if (modifiers & kShift) text += "Shift+";
  if (modifiers & kSuper) text += "Super+";
  return text;
}

}  // namespace host
