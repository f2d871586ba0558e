#pragma once
// The own origin inside the engine: the scheme `obrinthal` answered from the embedded pages.

#include <webkit2/webkit2.h>

#include <memory>

#include "host/host.h"

namespace host::gtk {

// Registers the own scheme on `web_context`, answering from `context`'s assets with each page's
// content type and Content-Security-Policy; marks the own scheme secure, CORS-enabled and display-isolated
// (no page of another scheme can load or frame an own address). The extension scheme belongs to the
// profile's extension runtime.
void register_own_scheme(WebKitWebContext* web_context, std::shared_ptr<const Context> context);

}  // namespace host::gtk
