#pragma once
// The self-update service: asks the release feed whether a newer version exists, downloads its
// package, checks the package's minisign signature against the compiled-in key and starts the
// installer detached, then ends this process. Relaunching the application is the installer's job.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/log.h"
#include "base/paths.h"
#include "base/result.h"
#include "base/semver.h"
#include "host/host.h"
#include "host/updater/minisign.h"

namespace host::updater {

struct UpdateOptions {
  std::chrono::milliseconds connect_timeout{15'000};
  // The feed and the package are given up when fewer than `min_rate_bytes` per second arrive on
  // average over a window of `rate_window`: a stalled or trickling server ends the attempt, which
  // frees the install for the next press.
  uint64_t min_rate_bytes = 1024;
  std::chrono::seconds rate_window{60};
  // The feed is a small record: a whole check that takes longer than this is given up.
  std::chrono::milliseconds feed_time_limit{60'000};
  uint64_t feed_size_cap = uint64_t{1} << 20;
  uint64_t package_size_cap = uint64_t{512} << 20;
  // Tests only: the certificates of their own loopback server, trusted in place of the system's.
  std::optional<base::Path> ca_file;
  // Ends the process once the installer runs. Tests put a recorder here to stay alive.
  std::function<void(int)> exit_process = base::exit_process;
};

class UpdateService final : public Updater {
 public:
  // Checks the settings: at least one feed address, a readable public key, a known install mode.
  static base::Result<std::unique_ptr<UpdateService>> create(const UpdaterSettings& settings,
                                                             const base::Version& running, UpdateOptions options = {});

  // Asks each feed address in turn; the first that answers with a readable release record decides.
  // When none does, the last failure is the result.
  base::Result<std::optional<Release>> check() override;
  base::Result<std::string> download(const Release& r,
                                     const std::function<void(std::size_t, std::optional<uint64_t>)>& chunk) override;
  // Verifies, writes and starts the installer with its install-mode argument, then ends the process
  // with status 0. Returns only with an error (or when a test's exit_process returns).
  base::Status install(const Release& r, const std::string& package) override;

 private:
  UpdateService(std::vector<std::string> endpoints, PublicKey key, std::string installer_argument,
                base::Version running, UpdateOptions options);

  std::vector<std::string> endpoints_;
  PublicKey key_;
  std::string installer_argument_;
  base::Version running_;
  UpdateOptions options_;
};

}  // namespace host::updater
