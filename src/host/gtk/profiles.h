#pragma once
// Web-view profiles: one engine context per data folder. Views that name the same folder share its
// context, and with it their storage and cookies.

#include <webkit2/webkit2.h>

#include <map>
#include <memory>

#include "host/gtk/gobject.h"
#include "host/host.h"

namespace host::gtk {

class Profiles {
 public:
  explicit Profiles(std::shared_ptr<const Context> context) : context_(std::move(context)) {}

  // The context of `folder`, made (with the folder itself) on first use. Main thread only.
  Result<WebKitWebContext*> context_for(const Path& folder);

  void clear() { contexts_.clear(); }

 private:
  std::shared_ptr<const Context> context_;
  std::map<Path, Owned<WebKitWebContext>> contexts_;
};

}  // namespace host::gtk
