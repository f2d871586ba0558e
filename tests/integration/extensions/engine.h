#pragma once
// The real engine for the runtime's tests: one web context (one profile) in a private folder with
// a copy of the fixture extensions, the runtime on it, and views made the way the host makes them
// (each with a content manager of its own, each in a window of its own).

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/paths.h"
#include "base/result.h"
#include "host/extensions/runtime.h"
#include "host/glib/gobject.h"
#include "temp_folder.h"

inline constexpr const char* kFixtureId = "abcdefghijklmnopabcdefghijklmnop";

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const base::Path& profile() const { return profile_; }
  const base::Path& extensions_folder() const { return extensions_; }
  host::extensions::ExtensionRuntime& runtime() { return *runtime_; }

  // A new view in a window of its own, with its own content manager.
  WebKitWebView* new_view();
  // A view attached as the browser area, or as one that shows extension pages.
  WebKitWebView* new_browser_view();
  WebKitWebView* new_page_view();

  // Loads the address and waits until the load has finished. Returns the view's address; "" when
  // the load failed.
  std::string load(WebKitWebView* view, const std::string& address);

  // Runs an async function body in the view's main frame (in `world`, or the main world) and waits
  // for its settled value, as JSON (null for undefined), or the error's text.
  base::Result<base::Json> run(WebKitWebView* view, const std::string& body, const char* world = nullptr);

  // Runs the main loop until `done` holds; false when it never did within a generous while.
  static bool wait_for(const std::function<bool()>& done);

  // The address of a file of the fixture extension.
  static std::string page_address(const std::string& path, const std::string& id = kFixtureId);

 private:
  obtest::TempFolder root_folder_{"ob-ext-engine"};
  const base::Path root_ = root_folder_.path();
  base::Path profile_;
  base::Path extensions_;
  host::glib::Owned<WebKitWebContext> context_;
  std::unique_ptr<host::extensions::ExtensionRuntime> runtime_;
  std::vector<host::glib::Owned<GtkWidget>> windows_;
};
