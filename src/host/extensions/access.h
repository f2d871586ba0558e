#pragma once
// Who may load an extension's files: the rule of the chrome-extension scheme, in one place. An
// extension's own pages may load all of its files; a web page only those its manifest lists as web
// accessible for that page. To anyone else a file answers as missing.

#include <string>
#include <string_view>

#include "host/extensions/extension.h"

namespace host::extensions {

// What the engine tells of the document behind a request.
struct Requester {
  // The asking document's origin when the request names it (an Origin header), else the address
  // that the view had committed in its main frame: "" when the view has committed none, or when the
  // view is not one of the runtime's.
  std::string address;
  // The request loads the main document of the view's own navigation (it carries what only a
  // navigation carries, and is for the address the view is going to).
  bool main_document = false;
  // The view is one that shows extension pages (the side panel), whose navigations the program makes.
  bool extension_page_view = false;
};

// Whether `requester` may load the file at `path` (relative to the extension's folder, '/'-separated).
bool may_load(const Extension& extension, std::string_view path, const Requester& requester);

// Whether the address is that of a web page (http or https): the pages that content scripts and
// web-accessible files are for.
bool is_web_address(std::string_view address);

// Whether a glob of `web_accessible_resources` ('*' standing for any run of characters, a leading
// '/' ignored) names `path`.
bool resource_glob_matches(std::string_view glob, std::string_view path);

}  // namespace host::extensions
