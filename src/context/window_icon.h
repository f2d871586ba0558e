#pragma once
// The default window icon: the executable's own icon file, embedded at build time, decoded from the
// Windows icon format into RGBA at every size it holds, so that the desktop picks the one it needs.

#include <string_view>
#include <vector>

#include "host/host.h"

namespace context {

// Every image of an ICO file, one per size (the deepest one where a size repeats), smallest first.
// 32-bit bitmaps and PNG images are decoded; an image that cannot be (another bit depth, a
// compressed bitmap, one whose size disagrees with its entry or that is cut short) is left out.
// A malformed directory gives none.
std::vector<host::Icon> decode_ico(std::string_view ico);

// The executable's icon (icons/icon.ico) at every size it holds; none when it cannot be loaded.
std::vector<host::Icon> default_window_icons();

}  // namespace context
