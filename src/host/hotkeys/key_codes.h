#pragma once
// The keys the global-shortcut service knows, by their W3C UI Events `code` names. A key code from
// key_code_from_name (host/hotkey.h) names a physical key independently of any display; the service finds
// the key's X keycode through the keyboard's XKB key names when it registers a hotkey.

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/hotkey.h"

namespace host::hotkeys {

// The XKB key name of a key code ("AC01" for the code of KeyA), or nothing for a number that is no
// key code.
std::optional<std::string_view> xkb_key_name(uint32_t key_code);

// The W3C `code` name of a key code, or nothing.
std::optional<std::string_view> code_name_of(uint32_t key_code);

}  // namespace host::hotkeys
