// The program with its release feed replaced by a test's own, for the update end-to-end tests. The
// test makes a fresh signing key and a loopback HTTPS server for every run, so this executable takes
// the feed address, the base64 of the minisign public-key file and the server's certificate from
// the environment of the test that starts it. It is built with the tests only and never installed:
// the program itself reads its feed and key from its context and nothing else.

#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "base/log.h"
#include "host/platform/desktop.h"
#include "host/updater/update_service.h"

namespace {

host::Result<std::string> required_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return base::error(std::string("test feed: ") + name + " is not set");
  return std::string(value);
}

host::Result<std::unique_ptr<host::Updater>> test_feed_updater(const host::Context& context) {
  auto feed = required_variable("OB_TEST_FEED_URL");
  if (!feed) return feed.error();
  auto pubkey = required_variable("OB_TEST_FEED_PUBKEY");
  if (!pubkey) return pubkey.error();
  auto ca_file = required_variable("OB_TEST_FEED_CA_FILE");
  if (!ca_file) return ca_file.error();

  host::UpdaterSettings settings = context.updater;
  settings.endpoints = {*feed};
  settings.pubkey = *pubkey;
  host::updater::UpdateOptions options;
  options.ca_file = base::Path(*ca_file);
  auto service = host::updater::UpdateService::create(settings, context.version, std::move(options));
  if (!service) return service.error();
  return std::unique_ptr<host::Updater>(std::move(*service));
}

}  // namespace

int main() {
  base::ignore_sigpipe();
  host::install_runtime(host::platform::desktop_runtime(test_feed_updater));
  return app::app_main();
}
