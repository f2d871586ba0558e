#pragma once
// One extension's local storage area: a JSON object kept in memory and in one file, replaced
// atomically on every change.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/paths.h"
#include "base/result.h"

namespace host::extensions {

// The most an area holds, as the text of its file: the quota a browser gives an extension's local
// storage. A file larger than this is not read, so no change may make it larger.
inline constexpr std::size_t kMaxStorageBytes = std::size_t{10} * 1024 * 1024;

// What storage.local.get asks for: everything, one key, a list of keys, or keys with defaults.
using StorageQuery = std::variant<std::monostate, std::string, std::vector<std::string>, base::Json>;

class StorageArea {
 public:
  // The file need not exist; it is read on first use and written (with its folder) on first change.
  // A file that cannot be read as the area's data (anything but a regular file, larger than
  // kMaxStorageBytes, not a JSON object, nested too deeply) is damaged: the area starts empty, says
  // so in one log line, and its first change replaces the file.
  explicit StorageArea(base::Path file) : file_(std::move(file)) {}

  base::Result<base::Json> get(const StorageQuery& query);

  // The change methods return the changes as storage.onChanged reports them: an object of
  // {oldValue?, newValue?} by key, holding only keys whose value really changed (empty: nothing did,
  // and nothing was written). When the file cannot be written, or its text would be larger than
  // kMaxStorageBytes, the area keeps its old content.
  base::Result<base::Json> set(const base::Json& items);  // items: an object
  base::Result<base::Json> remove(const std::vector<std::string>& keys);
  base::Result<base::Json> clear();

 private:
  base::Status load();
  void start_empty(const std::string& reason);
  base::Result<base::Json> commit(base::Json next, base::Json changes);

  base::Path file_;
  std::optional<base::Json> items_;  // loaded
};

}  // namespace host::extensions
