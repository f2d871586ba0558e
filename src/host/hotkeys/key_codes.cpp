/*
 * Maps between three names of a physical key: a key code, which is a row number of one table
 * starting at 1, its W3C `code` name and its XKB key name. code_name_of and xkb_key_name reach a
 * row directly through row(), while key_code_from_name scans the table from its first row.
 * x_keycode_of matches the XKB name against the keyboard description, and parse_hotkey_text and
 * hotkey_text read and write the `code` name.
 */
#include "host/hotkeys/key_codes.h"

#include <cstddef>

namespace host::hotkeys {
namespace {

// One row per key; its position in kKeys gives its key code.
struct KeyName {
  std::string_view code;  // W3C UI Events `code`
  std::string_view xkb;   // the key's name in the keyboard's XKB key names (evdev naming)
};

// A key code is the row's index plus one, so 0 is never a key; the table stays below 255 rows so a
// key code fits the eight bits that hotkey identifiers give it.
constexpr KeyName kKeys[] = {
    // Writing-system keys
    {"Backquote", "TLDE"},
    {"Backslash", "BKSL"},
    {"BracketLeft", "AD11"},
    {"BracketRight", "AD12"},
    {"Comma", "AB08"},
    {"Digit0", "AE10"},
    {"Digit1", "AE01"},
    {"Digit2", "AE02"},
    {"Digit3", "AE03"},
    {"Digit4", "AE04"},
    {"Digit5", "AE05"},
    {"Digit6", "AE06"},
    {"Digit7", "AE07"},
    {"Digit8", "AE08"},
    {"Digit9", "AE09"},
    {"Equal", "AE12"},
    {"IntlBackslash", "LSGT"},
    {"IntlRo", "AB11"},
    {"IntlYen", "AE13"},
    {"KeyA", "AC01"},
    {"KeyB", "AB05"},
    {"KeyC", "AB03"},
    {"KeyD", "AC03"},
    {"KeyE", "AD03"},
    {"KeyF", "AC04"},
    {"KeyG", "AC05"},
    {"KeyH", "AC06"},
    {"KeyI", "AD08"},
    {"KeyJ", "AC07"},
    {"KeyK", "AC08"},
    {"KeyL", "AC09"},
    {"KeyM", "AB07"},
    {"KeyN", "AB06"},
    {"KeyO", "AD09"},
    {"KeyP", "AD10"},
    {"KeyQ", "AD01"},
    {"KeyR", "AD04"},
    {"KeyS", "AC02"},
    {"KeyT", "AD05"},
    {"KeyU", "AD07"},
    {"KeyV", "AB04"},
    {"KeyW", "AD02"},
    {"KeyX", "AB02"},
    {"KeyY", "AD06"},
    {"KeyZ", "AB01"},
    {"Minus", "AE11"},
    {"Period", "AB09"},
    {"Quote", "AC11"},
    {"Semicolon", "AC10"},
    {"Slash", "AB10"},
    // Functional keys
    {"AltLeft", "LALT"},
    {"AltRight", "RALT"},
    {"Backspace", "BKSP"},
    {"CapsLock", "CAPS"},
    {"ContextMenu", "COMP"},
    {"ControlLeft", "LCTL"},
    {"ControlRight", "RCTL"},
    {"Enter", "RTRN"},
    {"MetaLeft", "LWIN"},
    {"MetaRight", "RWIN"},
    {"ShiftLeft", "LFSH"},
    {"ShiftRight", "RTSH"},
    {"Space", "SPCE"},
    {"Tab", "TAB"},
    {"Convert", "HENK"},
    {"KanaMode", "HKTG"},
    {"Lang1", "HNGL"},
    {"Lang2", "HJCV"},
    {"NonConvert", "MUHE"},
    // Control pad and arrow pad
    {"Delete", "DELE"},
    {"End", "END"},
    {"Help", "HELP"},
    {"Home", "HOME"},
    {"Insert", "INS"},
    {"PageDown", "PGDN"},
    {"PageUp", "PGUP"},
    {"ArrowDown", "DOWN"},
    {"ArrowLeft", "LEFT"},
    {"ArrowRight", "RGHT"},
    {"ArrowUp", "UP"},
    // Numeric keypad
    {"NumLock", "NMLK"},
    {"Numpad0", "KP0"},
    {"Numpad1", "KP1"},
    {"Numpad2", "KP2"},
    {"Numpad3", "KP3"},
    {"Numpad4", "KP4"},
    {"Numpad5", "KP5"},
    {"Numpad6", "KP6"},
    {"Numpad7", "KP7"},
    {"Numpad8", "KP8"},
    {"Numpad9", "KP9"},
    {"NumpadAdd", "KPAD"},
    {"NumpadComma", "I129"},
    {"NumpadDecimal", "KPDL"},
    {"NumpadDivide", "KPDV"},
    {"NumpadEnter", "KPEN"},
    {"NumpadEqual", "KPEQ"},
    {"NumpadMultiply", "KPMU"},
    {"NumpadSubtract", "KPSU"},
    // Function section
    {"Escape", "ESC"},
    {"F1", "FK01"},
    {"F2", "FK02"},
    {"F3", "FK03"},
    {"F4", "FK04"},
    {"F5", "FK05"},
    {"F6", "FK06"},
    {"F7", "FK07"},
    {"F8", "FK08"},
    {"F9", "FK09"},
    {"F10", "FK10"},
    {"F11", "FK11"},
    {"F12", "FK12"},
    {"F13", "FK13"},
    {"F14", "FK14"},
    {"F15", "FK15"},
    {"F16", "FK16"},
    {"F17", "FK17"},
    {"F18", "FK18"},
    {"F19", "FK19"},
    {"F20", "FK20"},
    {"F21", "FK21"},
    {"F22", "FK22"},
    {"F23", "FK23"},
    {"F24", "FK24"},
    {"PrintScreen", "PRSC"},
    {"ScrollLock", "SCLK"},
    {"Pause", "PAUS"},
    // Media keys with a name of their own in the keyboard description
    {"AudioVolumeMute", "MUTE"},
    {"AudioVolumeDown", "VOL-"},
    {"AudioVolumeUp", "VOL+"},
    {"Power", "POWR"},
};
// Counted from the array itself, so adding a row needs no other change here; a row added anywhere
// but at the end renumbers every key after it.
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
// With fewer than 255 rows the largest key code is at most 254, inside eight bits.
static_assert(kKeyCount < 255);

// Key code 0 and anything past the last row give nullptr, so both lookups below answer nothing for
// them; Backquote is 1 and KeyA is 20.
const KeyName* row(uint32_t key_code) {
  if (key_code == 0 || key_code > kKeyCount) return nullptr;
  return &kKeys[key_code - 1];
}

}  // namespace

// Indexed through row(), with no search.
std::optional<std::string_view> xkb_key_name(uint32_t key_code) {
  if (const KeyName* r = row(key_code)) return r->xkb;
  return std::nullopt;
}

std::optional<std::string_view> code_name_of(uint32_t key_code) {
  if (const KeyName* r = row(key_code)) return r->code;
  return std::nullopt;
}

}  // namespace host::hotkeys

namespace host {

// A linear scan from the first row, compared exactly and with case, that returns the first
// matching row's index plus one; "keya" or " KeyA" find nothing.
std::optional<uint32_t> key_code_from_name(std::string_view code_name) {
  for (std::size_t i = 0; i < hotkeys::kKeyCount; ++i) {
    if (hotkeys::kKeys[i].code == code_name) return static_cast<uint32_t>(i + 1);
  }
  return std::nullopt;
}

}  // namespace host
