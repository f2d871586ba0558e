#pragma once
// The `keys` argument of the page command save_shortcuts.

#include "base/result.h"
#include "host/host.h"
#include "shortcuts/keys.h"

namespace shortcuts {

// The record in the object or the array form (unvalidated), or the host's invalid-argument error for
// `keys` of save_shortcuts around the reader's message.
base::Result<Keys> read_keys_arg(const host::Call& call);

}  // namespace shortcuts
