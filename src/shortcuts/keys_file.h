#pragma once
// The file shortcuts.json in the application's local-data folder: the user's record across runs.

#include <cstddef>
#include <optional>

#include "base/paths.h"
#include "base/result.h"
#include "shortcuts/keys.h"

namespace shortcuts {

// The file holds one record of three short texts, about a hundred bytes; anything near this size is
// not a file this program wrote, and reading it would only hold up the start.
inline constexpr std::size_t kMaxKeysFileBytes = std::size_t{64} * 1024;

// The local-data folder joined with "shortcuts.json", or nothing when there is no such folder.
std::optional<base::Path> shortcuts_file_path();

// The record a file gives: its parsed, validated and normalised record, or the default record when
// the file cannot be read (also when it is not a regular file or is larger than kMaxKeysFileBytes),
// is not one strict JSON record, or fails validation. Never writes.
Keys load_keys_file(const base::Path& path);

// The start-up load: the record of the file (the default record without a local-data folder), which
// also fills the process-wide cache. Nothing is logged.
Keys load_keys();

// Writes the record in the five-line file form, creating missing parent folders. The file is replaced
// atomically, so a failed write leaves the previous file whole. Errors carry the system's text.
base::Status write_keys_file(const base::Path& path, const Keys& keys);

}  // namespace shortcuts
