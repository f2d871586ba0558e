#pragma once
// Whether a downloaded package is the release its feed announced.
//
// The feed itself is not signed, so its version alone could be replayed onto an older signed
// package. The signed trusted comment therefore names the version as one blank-separated token
// "version:<semver>", and it must be the release's version.

#include <string_view>

#include "base/result.h"
#include "host/host.h"
#include "host/updater/minisign.h"

namespace host::updater {

base::Status verify_release(const PublicKey& key, const Release& release, std::string_view package);

}  // namespace host::updater
