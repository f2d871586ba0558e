#pragma once
// The release feed: one JSON release record naming the newest version and, per platform target, the
// package's address and signature.

#include <optional>
#include <string_view>

#include "base/result.h"
#include "base/semver.h"
#include "host/host.h"

namespace host::updater {

// The feed's key for the platform this program was built for.
#if defined(__x86_64__)
inline constexpr std::string_view kPlatformTarget = "linux-x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kPlatformTarget = "linux-aarch64";
#else
#error "no update platform target is defined for this architecture"
#endif

// Reads a release record and decides whether it offers an update to `running`: the release when its
// version is strictly greater by precedence and it has an entry for `platform`, none otherwise. A text
// that is not a well-formed record is an error, whatever its version.
base::Result<std::optional<Release>> newer_release(std::string_view feed_text, std::string_view platform,
                                                   const base::Version& running);

}  // namespace host::updater
