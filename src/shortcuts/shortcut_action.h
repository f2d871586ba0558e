#pragma once
// What a hotkey press does. The first three belong to the fields of Keys; the other four serve the
// reserved browser keys.

#include <cstdint>

namespace shortcuts {

enum class ShortcutAction : uint8_t { Activate, Analyze, Visibility, Back, Forward, Reload, FocusAddress };

}  // namespace shortcuts
