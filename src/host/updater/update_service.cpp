/*
 * Implements the updater: create checks the settings and builds the service, and check reads the
 * release record from the feed addresses in turn. download streams the package into memory, and
 * install verifies it with the stored key before starting the installer and ending the process.
 * The calls go check, download, install, each taking the Release that check returned.
 */
#include "host/updater/update_service.h"

#include "host/updater/https_fetch.h"
#include "host/updater/installer_launch.h"
#include "host/updater/release_record.h"
#include "host/updater/release_signature.h"

namespace host::updater {
namespace {

// Both fetches share the connection, rate and certificate settings; only the size cap and the
// total time differ, and the user agent ends in the running version's text.
FetchLimits limits_for(const UpdateOptions& o, uint64_t cap, std::chrono::milliseconds total_time,
                       const base::Version& running) {
  FetchLimits limits;
  limits.connect_timeout = o.connect_timeout;
  limits.min_rate_bytes = o.min_rate_bytes;
  limits.rate_window = o.rate_window;
  limits.total_time = total_time;
  limits.size_cap = cap;
  limits.ca_file = o.ca_file;
  limits.user_agent = "obrinthal-desktop/" + base::version_text(running);
  return limits;
}

}  // namespace

base::Result<std::unique_ptr<UpdateService>> UpdateService::create(const UpdaterSettings& settings,
                                                                   const base::Version& running,
                                                                   UpdateOptions options) {
  if (settings.endpoints.empty()) return base::error("updater: no update feed address is configured");
  auto key = parse_public_key(settings.pubkey);
  if (!key) return base::error("updater: " + key.error_text());
  // The one install mode this platform's installer takes, as its command-line switch.
  if (settings.install_mode != "passive") {
    return base::error("updater: unknown install mode \"" + settings.install_mode + "\"");
  }
  // The constructor is private, hence new; the setting "passive" becomes the installer switch
  // "--passive".
  return std::unique_ptr<UpdateService>(
      new UpdateService(settings.endpoints, *key, "--passive", running, std::move(options)));
}

UpdateService::UpdateService(std::vector<std::string> endpoints, PublicKey key, std::string installer_argument,
                             base::Version running, UpdateOptions options)
    : endpoints_(std::move(endpoints)),
      key_(key),
      installer_argument_(std::move(installer_argument)),
      running_(std::move(running)),
      options_(std::move(options)) {}

base::Result<std::optional<Release>> UpdateService::check() {
  const FetchLimits limits = limits_for(options_, options_.feed_size_cap, options_.feed_time_limit, running_);
  // This is the result only when endpoints_ is empty, which create rejects.
  base::Result<std::optional<Release>> outcome = base::error("update feed: no address");
  for (const std::string& endpoint : endpoints_) {
    std::string feed;
    base::Status fetched =
        https_fetch(endpoint, limits, [&](std::string_view piece, std::optional<uint64_t>) { feed.append(piece); });
    // A failed fetch records its error and tries the next address with a fresh buffer.
    if (!fetched) {
      outcome = base::error("update feed: " + fetched.error_text());
      continue;
    }
    outcome = newer_release(feed, kPlatformTarget, running_);
    // Any readable record ends the loop, whether or not it offers an update; a parse error tries
    // the next address. Example: A times out and B sends malformed text, so B's parse error is
    // returned.
    if (outcome) break;
  }
  return outcome;
}

base::Result<std::string> UpdateService::download(
    const Release& r, const std::function<void(std::size_t, std::optional<uint64_t>)>& chunk) {
  // No total time: a large package on a slow but steady link may take long; the minimum rate ends
  // a stalled one.
  const FetchLimits limits = limits_for(options_, options_.package_size_cap, std::chrono::milliseconds(0), running_);
  // The package is held whole in memory up to package_size_cap; chunk gets each piece's size and
  // the server's declared total, if any.
  std::string package;
  base::Status fetched = https_fetch(r.url, limits, [&](std::string_view piece, std::optional<uint64_t> declared) {
    package.append(piece);
    chunk(piece.size(), declared);
  });
  if (!fetched) return base::error("update download: " + fetched.error_text());
  return package;
}

base::Status UpdateService::install(const Release& r, const std::string& package) {
  // Verification comes first, so a package whose signature or signed version does not match never
  // reaches the installer.
  base::Status verified = verify_release(key_, r, package);
  if (!verified) return verified;
  auto launched = launch_installer(package, installer_argument_);
  if (!launched) return launched.error();
  options_.exit_process(0);
  return base::ok();
}

}  // namespace host::updater
