#pragma once
// The application's folders and small path helpers.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

using Path = std::filesystem::path;

inline constexpr std::string_view kAppIdentifier = "app.obrinthal.desktop";

// The folder of the running executable (/proc/self/exe, resolved).
Result<Path> resource_dir();
// $XDG_DATA_HOME (or ~/.local/share) joined with the application identifier. Not created here.
Result<Path> app_local_data_dir();

Path join_path(const Path& base, std::string_view component);
Path parent_dir(const Path& p);
Status create_dir_all(const Path& p);

}  // namespace base
