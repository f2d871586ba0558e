#pragma once
// Whether a Keys record may be used as the user's shortcuts, and its canonical form.

#include <string_view>

#include "base/result.h"
#include "shortcuts/keys.h"

namespace shortcuts {

// The labels that name the fields in messages.
inline constexpr std::string_view kActivateLabel = "Open Obrinthal";
inline constexpr std::string_view kAnalyzeLabel = "Analyze";
inline constexpr std::string_view kVisibilityLabel = "Display mode";

// The normalised record, or the one message of the first field and first check that fails:
//   "<label>: use Ctrl or Alt with a letter, a digit or F1–F12."
//   "<label>: <canonical> is a browser shortcut."
//   "<canonical> is used twice."
// Pure: no file, cache, hotkey or log.
base::Result<Keys> validate_keys(const Keys& keys);

}  // namespace shortcuts
