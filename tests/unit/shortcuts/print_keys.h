#pragma once
// Lets test failures show a record as its debug text.

#include <ostream>

#include "shortcuts/keys.h"

namespace shortcuts {
inline void PrintTo(const Keys& keys, std::ostream* os) { *os << debug_keys(keys); }
}  // namespace shortcuts
