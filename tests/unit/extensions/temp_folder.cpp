/*
 * Makes a uniquely named private folder in the system temporary directory with mkdtemp, keeps its
 * canonical path, and removes it with everything in it on destruction; write places files below
 * it, creating their parent folders.
 */
#include "temp_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "base/files.h"

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ob-ext-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the string's own buffer, so the pattern then names the new
  // folder.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  // A canonical path lets tests compare it with paths whose links have been resolved.
  path_ = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Owner permissions are added back first so that remove_all can enter folders a test left
  // unreadable; the error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

base::Path TempFolder::write(const base::Path& relative, std::string_view text) const {
  const base::Path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  if (!base::write_file(file, text)) throw std::runtime_error("cannot write " + file.string());
  return file;
}
