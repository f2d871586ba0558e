#pragma once
// Whether a Keys record may be used as the user's shortcuts, and its canonical form.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shortcuts/keys.h"

namespace shortcuts {

// The labels that name the fields in messages.
inline constexpr std::string_view kActivateLabel = "Open Obrinthal";
inline constexpr std::string_view kAnalyzeLabel = "Analyze";
inline constexpr std::string_view kVisibilityLabel = "Display mode";

// The canonical text of one non-empty field ("ctrl + shift + a" is "Ctrl+Shift+A"), or nothing when
// its form is wrong: Ctrl or Alt, optionally Shift, and one letter, digit or F1 to F12. Whether it is
// a browser shortcut or used twice is validate_keys's concern.
std::optional<std::string> canonical_shortcut_text(std::string_view text);

// The normalised record, or the one message of the first field and first check that fails:
//   "<label>: use Ctrl or Alt with a letter, a digit or F1–F12."
//   "<label>: <canonical> is a browser shortcut."
//   "<canonical> is used twice."
// Pure: no file, cache, hotkey or log.
base::Result<Keys> validate_keys(const Keys& keys);

}  // namespace shortcuts
