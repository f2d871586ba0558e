#pragma once
// The default window icon: the executable's own icon file, embedded at build time, decoded from the
// Windows icon format into RGBA.

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/host.h"

namespace context {

// The icon at the desktop's standard icon size; 32 pixels where the platform names none.
inline constexpr uint32_t kSystemIconSize = 32;

// Decodes the image of an ICO file whose width and height equal `size` (the deepest of them), or
// the largest image when none has that size. Images stored as 32-bit bitmaps are decoded; a
// PNG-compressed image, any other bit depth or a malformed file gives nothing.
std::optional<host::Icon> decode_ico(std::string_view ico, uint32_t size);

// The executable's icon (icons/icon.ico) at the standard size, or nothing when it cannot be loaded.
std::optional<host::Icon> default_window_icon();

}  // namespace context
