#pragma once
// The names downloads are saved under. A server suggests a name, and a hostile one may try to climb
// out of the download folder ("../../x"), hide the file or replace a dotfile (".bashrc"), or carry
// control characters into listings and terminals.

#include <string>
#include <string_view>

namespace host {

// One plain file name from the suggested one: path separators and control characters become "_",
// invalid UTF-8 becomes "_", leading dots go, and an overlong name is cut at a character boundary,
// keeping its extension. Nothing left gives "download".
std::string safe_download_name(std::string_view suggested);

// The name to try when `name` is taken: "report (1).pdf" for n = 1, "report (2).pdf" for n = 2;
// n = 0 gives the name itself.
std::string numbered_download_name(std::string_view name, unsigned n);

}  // namespace host
