/*
 * Finds, loads and writes the user's shortcut record. Loading falls back to the default record at
 * each failed step: no folder, unreadable bytes, bad JSON or failed validation. load_keys also
 * hands the result to cache_keys, and writing creates the parent folders before replacing the
 * file.
 */
#include "shortcuts/keys_file.h"

#include "base/files.h"
#include "shortcuts/keys_cache.h"
#include "shortcuts/keys_reader.h"
#include "shortcuts/validate.h"

namespace shortcuts {

std::optional<base::Path> shortcuts_file_path() {
  auto folder = base::app_local_data_dir();
  if (!folder) return std::nullopt;
  return base::join_path(*folder, "shortcuts.json");
}

Keys load_keys_file(const base::Path& path) {
  auto bytes = base::read_file(path, kMaxKeysFileBytes);
  if (!bytes) return default_keys();
  auto parsed = parse_keys_file(*bytes);
  if (!parsed) return default_keys();
  auto valid = validate_keys(*parsed);
  if (!valid) return default_keys();
  return *valid;
}

Keys load_keys() {
  const auto path = shortcuts_file_path();
  // Without a local-data folder the defaults are still passed to cache_keys, so the cache is
  // filled either way.
  Keys keys = path ? load_keys_file(*path) : default_keys();
  cache_keys(keys);
  return keys;
}

base::Status write_keys_file(const base::Path& path, const Keys& keys) {
  const base::Path parent = base::parent_dir(path);
  if (!parent.empty()) {
    if (auto made = base::create_dir_all(parent); !made) return made;
  }
  return base::replace_file_atomically(path, keys_file_text(keys));
}

}  // namespace shortcuts
