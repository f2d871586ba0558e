#include "context/updater_settings.h"

namespace context {
namespace {

// The same address for every version and platform: the feed itself says which package fits which.
constexpr const char* kFeed = "https://obrinthal.app/desktop/latest.json";

// The base64 of the release key's minisign public-key file (key id 619E4DD2F0D0FF41). Only the
// public half lives here; packages are signed where the secret key is kept.
constexpr const char* kReleaseKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjE5RTRERDJGMEQwRkY0MQpSV1JCLzlEdzBrMmVZWUx3"
    "T3N4MmNFcHlJam85UmZDSnRycEkwdWRmTTBkOCtOL0ZGYlRaSkZkNQo=";

}  // namespace

host::UpdaterSettings updater_settings() {
  host::UpdaterSettings s;
  s.endpoints = {kFeed};
  s.pubkey = kReleaseKey;
  s.install_mode = "passive";
  return s;
}

}  // namespace context
