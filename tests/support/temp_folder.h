#pragma once
// A private temporary folder for one test, removed with everything in it afterwards, even where the
// test took its own permissions away.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "base/files.h"
#include "base/paths.h"

namespace obtest {

class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "ob-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = std::filesystem::canonical(pattern);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const base::Path& path() const { return path_; }
  // Writes a file below the folder, creating its parent folders.
  base::Path write(const base::Path& relative, std::string_view text) const {
    const base::Path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    if (!base::write_file(file, text)) throw std::runtime_error("cannot write " + file.string());
    return file;
  }

 private:
  base::Path path_;
};

}  // namespace obtest
