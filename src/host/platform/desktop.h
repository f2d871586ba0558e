#pragma once
// The desktop platform as the program runs on it: the GTK/WebKitGTK host with the X11 global
// shortcuts and the signed self-update service plugged in.

#include <memory>

#include "host/host.h"

namespace host::platform {

std::shared_ptr<Runtime> desktop_runtime();

}  // namespace host::platform
