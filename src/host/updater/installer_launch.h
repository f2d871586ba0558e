#pragma once
// Starting a downloaded installer on its own, detached from this process, so that it can replace
// and relaunch the application after this process has ended.

#include <string>
#include <string_view>

#include "base/paths.h"
#include "base/result.h"

namespace host::updater {

// Writes `program` as an executable file (mode 0700) into a fresh private folder (mode 0700) under the
// system's temporary folder and starts it in a session of its own with the one argument `argument`,
// with no descriptor of this process open but standard input, output and error.
// Returns the file's path once the installer runs. On any failure nothing is left running and the
// folder is removed.
base::Result<base::Path> launch_installer(std::string_view program, const std::string& argument);

}  // namespace host::updater
