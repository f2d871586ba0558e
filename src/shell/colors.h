#pragma once
// The toolbar's colour object as the extensions menu and the shortcut editor receive it.

#include <map>
#include <string>

#include "base/json.h"

namespace shell {

// Only the entries whose value is a JSON string, in ascending key order.
base::Json filter_colors(const std::map<std::string, base::Json>& colors);

}  // namespace shell
