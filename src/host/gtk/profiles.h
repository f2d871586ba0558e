#pragma once
// Web-view profiles: one engine context per data folder. Views that name the same folder share its
// context, and with it their storage, cookies and installed extensions.

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>

#include "base/thread_check.h"
#include "host/extensions/extension.h"
#include "host/extensions/runtime.h"
#include "host/glib/gobject.h"
#include "host/host.h"

namespace host::gtk {

struct Profile {
  Path folder;  // canonical
  glib::Owned<WebKitWebContext> context;
  // The extensions installed into this profile, and the folder they came from. A context takes its
  // extension scheme once, so a profile has at most one runtime; it goes before its context.
  std::optional<Path> extensions_folder;
  std::unique_ptr<extensions::ExtensionRuntime> extensions;
};

class Profiles {
 public:
  explicit Profiles(std::shared_ptr<const Context> context) : context_(std::move(context)) {}

  // The profile of `folder`, made (with the folder itself) on first use. Main thread only, like the
  // engine's objects it makes (checked in debug and sanitizer builds).
  Result<Profile*> profile_for(const Path& folder);

  // Installs the extensions loaded from `extensions_folder` into `profile`. A profile takes the
  // extensions of one folder: installing that folder again keeps the runtime it has, another
  // folder is an error.
  Result<extensions::ExtensionRuntime*> install_extensions(Profile& profile, const Path& extensions_folder,
                                                           extensions::LoadedExtensions loaded);

  void clear() { profiles_.clear(); }

 private:
  std::shared_ptr<const Context> context_;
  std::map<Path, std::unique_ptr<Profile>> profiles_;
  base::ThreadChecker main_thread_;
};

}  // namespace host::gtk
