/*
 * Finds the executable's folder and the per-user data folder, and turns failing filesystem calls
 * into Error results that carry the system's message instead of exceptions.
 */
#include "base/paths.h"

#include <cstdlib>
#include <system_error>

namespace base {

Result<Path> resource_dir() {
  std::error_code ec;
  Path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return error("cannot resolve the executable's folder: " + ec.message());
  return exe.parent_path();
}

Result<Path> app_local_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  Path data;
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (xdg != nullptr && xdg[0] == '/') {
    data = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, because joining it would give the relative path
    // ".local/share".
    if (home == nullptr || home[0] == '\0') return error("cannot find the local data folder: HOME is not set");
    data = Path(home) / ".local" / "share";
  }
  return data / std::string(kAppIdentifier);
}

Path join_path(const Path& base, std::string_view component) { return base / Path(component); }

Path parent_dir(const Path& p) { return p.parent_path(); }

Status create_dir_all(const Path& p) {
  std::error_code ec;
  // With an error_code, create_directories reports failure through ec rather than throwing, and a
  // folder that already exists is not an error.
  std::filesystem::create_directories(p, ec);
  if (ec) return error("cannot create " + p.string() + ": " + ec.message());
  return ok();
}

}  // namespace base
