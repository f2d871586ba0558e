#pragma once
// From a key code of key_code_from_name to the X keycode of that physical key on a display, through
// the keyboard's XKB key names.

#include <cstdint>
#include <optional>

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's Display, without its macros in every includer

namespace host::hotkeys {

// The keycode of the key, or nothing for a number that is no key code or a key the keyboard lacks.
std::optional<unsigned> x_keycode_of(_XDisplay* display, uint32_t key_code);

}  // namespace host::hotkeys
