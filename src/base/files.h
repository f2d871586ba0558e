#pragma once
// Whole-file reads and writes whose errors carry the system's text.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "base/result.h"

namespace base {

// Reads a whole regular file of at most `max_bytes` bytes. Every file the program reads can be put
// there by someone else, so the read never waits and never runs on without end: opening does not
// block, a link is followed and judged by what it leads to, anything but a regular file (a folder, a
// named pipe, a device, a socket) is refused, and so is a file larger than `max_bytes`, also one that
// grows past it while it is read. The error says which of these it was.
Result<std::string> read_file(const Path& p, std::size_t max_bytes);

// How a read ended, for a reader that treats a file it cannot use differently from a missing one
// and from a failure that may pass.
enum class ReadOutcome {
  kRead,
  // Nothing is at the path, or a link there leads nowhere.
  kMissing,
  // What is there can never be read as the file: anything but a regular file, a file larger than
  // the limit, a loop of links, or a file this user may not read.
  kUnusable,
  // The system failed this time (out of descriptors or memory, an input/output error): a later
  // read may succeed.
  kFailed,
};
struct FileRead {
  ReadOutcome outcome;
  Result<std::string> content;  // what read_file returns
};
FileRead read_file_with_outcome(const Path& p, std::size_t max_bytes);
// Writes in place (truncate, write).
Status write_file(const Path& p, std::string_view bytes);
// Replaces the file atomically: a temporary file in the same folder, fsync, rename, fsync of the
// folder. A crash leaves either the old or the new content, never a short file. A save that was
// killed before its rename leaves its temporary file behind; each later save of the same file
// removes those that have not been touched for a while (a younger one may be another instance's
// save in progress).
// Whatever is in the file's place is replaced, so that a file that cannot be read is repaired by the
// next save: the rename takes the place of a named pipe, a socket, a device or any link. A folder
// cannot be renamed over, and a loop of links is a mistake the user may want to look at; either is
// moved aside to "<name>.damaged" (or "<name>.damaged-2", -3, ...: never over an earlier one), whole,
// and a line says so.
Status replace_file_atomically(const Path& p, std::string_view bytes);

}  // namespace base
