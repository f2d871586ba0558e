/*
 * Copies the constexpr reserved table into owned strings, so registration can append the user's
 * rows to the same vector.
 */
#include "shortcuts/reserved.h"

namespace shortcuts {

std::vector<std::pair<std::string, ShortcutAction>> reserved_browser_shortcuts() {
  std::vector<std::pair<std::string, ShortcutAction>> rows;
  rows.reserve(kReservedBrowserShortcuts.size());
  for (const auto& row : kReservedBrowserShortcuts) rows.emplace_back(std::string(row.text), row.action);
  return rows;
}

}  // namespace shortcuts
