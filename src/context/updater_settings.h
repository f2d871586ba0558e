#pragma once
// Where the self-update service looks for releases and the key their packages must be signed with.

#include "host/host.h"

namespace context {

host::UpdaterSettings updater_settings();

}  // namespace context
