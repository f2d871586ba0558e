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

}  // namespace host
