#pragma once
// The desktop platform as the program runs on it: the GTK/WebKitGTK host with the X11 global
// shortcuts and the signed self-update service plugged in.

#include <functional>
#include <memory>

#include "host/backend.h"

namespace host::platform {

// Builds the self-update service for one check or install from the application's context.
using UpdaterMaker = std::function<Result<std::unique_ptr<Updater>>(const Context&)>;

// The service as the program ships it: the context's feed, public key and install mode, the system's
// certificate authorities.
Result<std::unique_ptr<Updater>> context_updater(const Context& context);

std::shared_ptr<Runtime> desktop_runtime(UpdaterMaker updater = context_updater);

}  // namespace host::platform
