#pragma once
// From an accelerator text ("Ctrl+Shift+X", "F5", "Alt+Left") to the hotkey the host registers.

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/host.h"

namespace shortcuts {

// Tokens between "+" signs, left to right: "Ctrl", "Alt", "Shift" (exact case) add their modifier;
// every other token names the key and replaces the key found so far: one ASCII digit is DigitN, any
// other one ASCII character is Key followed by it (so a lower-case letter names no key), "Left" and
// "Right" are the arrow keys, and anything else, the empty token included, is looked up as a key
// code name itself ("F5"). Nothing when the text ends without a key.
std::optional<host::Hotkey> parse_hotkey_text(std::string_view text);

// The number that identifies a hotkey in the binding table: the modifiers above the key code.
uint32_t hotkey_id(const host::Hotkey& hotkey);

}  // namespace shortcuts
