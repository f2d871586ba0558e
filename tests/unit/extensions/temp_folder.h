#pragma once
// A private temporary folder for one test, removed with everything in it afterwards.

#include <string_view>

#include "base/paths.h"

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const base::Path& path() const { return path_; }
  // Writes a file below the folder, creating its parent folders.
  base::Path write(const base::Path& relative, std::string_view text) const;

 private:
  base::Path path_;
};
