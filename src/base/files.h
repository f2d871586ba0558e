#pragma once
// Whole-file reads and writes whose errors carry the system's text.

#include <string>
#include <string_view>

#include "base/paths.h"
#include "base/result.h"

namespace base {

Result<std::string> read_file(const Path& p);
// Writes in place (truncate, write).
Status write_file(const Path& p, std::string_view bytes);
// Replaces the file atomically: a temporary file in the same folder, fsync, rename, fsync of the
// folder. A crash leaves either the old or the new content, never a short file.
Status replace_file_atomically(const Path& p, std::string_view bytes);

}  // namespace base
