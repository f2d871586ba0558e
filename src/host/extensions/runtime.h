#pragma once
// The extension runtime of one web-view profile. The engine has no browser extensions, so this
// stands in for the part of the browser that the bundled extension uses: its pages under
// chrome-extension://<id>/, the `chrome` object in them (runtime, storage, tabs, commands,
// scripting), its content scripts in an isolated world of web pages, and its storage on disk.
//
// Everything here runs on the main thread.
//
// Use, for each profile (WebKitWebContext) that has an extensions folder:
//   1. load_extensions(folder) (extension.h); an error means the view cannot be created;
//   2. make one ExtensionRuntime for the context, before any view of it loads a page;
//   3. for the browser area: attach_browser_view(view), before the view loads its first page;
//   4. for a view that shows extension pages (the side panel): attach_extension_page_view(view)
//      right after creating it, BEFORE any other user script is added to its content manager, so that
//      `chrome` exists when the view's own initialization scripts run.
// Keep the runtime as long as the context. A view may be destroyed at any time; the runtime forgets it.

#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "base/paths.h"
#include "base/result.h"
#include "host/extensions/extension.h"

namespace host::extensions {

class RuntimeState;

class ExtensionRuntime {
 public:
  // Registers the scheme chrome-extension on `context` (a context takes it once: one runtime per
  // context). Storage lives in `profile_folder`/extension-storage/<id>.json.
  ExtensionRuntime(WebKitWebContext* context, std::vector<Extension> extensions, const base::Path& profile_folder);
  ~ExtensionRuntime();
  ExtensionRuntime(const ExtensionRuntime&) = delete;
  ExtensionRuntime& operator=(const ExtensionRuntime&) = delete;

  const std::vector<Extension>& extensions() const;

  // A view that shows extension pages. Its chrome-extension: pages get `chrome` at document start
  // in the main frame, with every API; pages of other schemes get nothing. The view's content
  // manager must be its own. An error when the view is already attached as one.
  base::Status attach_extension_page_view(WebKitWebView* view);

  // The browser area: one tab for tabs.query and scripting.executeScript, and the extensions'
  // content scripts in its web pages, each extension in an isolated world of its own where `chrome`
  // has runtime and storage. The page's own scripts can reach none of it. An error when the view
  // is already attached as one.
  base::Status attach_browser_view(WebKitWebView* view);

 private:
  std::shared_ptr<RuntimeState> state_;
};

}  // namespace host::extensions
