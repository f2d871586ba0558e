#include "shell/colors.h"

namespace shell {

base::Json filter_colors(const std::map<std::string, base::Json>& colors) {
  base::Json kept = base::Json::object();  // nlohmann's object keeps its keys sorted
  for (const auto& [key, value] : colors)
    if (value.is_string()) kept[key] = value;
  return kept;
}

}  // namespace shell
