#pragma once
// What the host's benchmarks share: one own page to load, the monotonic clock, and a main loop
// pumped until something holds.

#include <time.h>

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/gtk/gtk_backend.h"
#include "host/host.h"

namespace bench {

inline constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><style nonce=\"__OB_STYLE_NONCE__\">body{margin:0}</style>"
    "</head><body>bench</body></html>";

// The page table of the benchmarks: /index.html and nothing else.
class OnePage final : public host::AssetProvider {
 public:
  std::optional<std::string> get(std::string_view path) const override {
    if (path == "/index.html") return std::string(kPage);
    return std::nullopt;
  }
  std::vector<std::pair<std::string, std::size_t>> list() const override { return {{"/index.html", 0}}; }
  std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

// A context that serves the one page and grants nothing yet.
inline host::Context page_context() {
  host::Context c;
  c.csp = {{"default-src", "'self'"}, {"script-src", "'self'"}, {"style-src", "'self' 'unsafe-inline'"}};
  c.assets = std::make_shared<OnePage>();
  return c;
}

inline int64_t monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Runs the main loop until `done` holds, for `seconds` at the most.
inline bool pump_until(const std::function<bool()>& done, int seconds = 300) {
  const int64_t end = monotonic_ns() + int64_t{seconds} * 1'000'000'000;
  guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && monotonic_ns() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

// The result of a script in the view's main world, as JSON text, or nothing when it failed.
inline std::optional<std::string> run_js(host::gtk::GtkBackend& backend, const std::string& label,
                                         const std::string& script) {
  auto outcome = std::make_shared<std::optional<host::ScriptOutcome>>();
  (void)backend.with_native_view(label, [outcome, script](host::NativeView& native) {
    native.execute_script(script, [outcome](const host::ScriptOutcome& o) { *outcome = o; });
  });
  if (!pump_until([&] { return outcome->has_value(); }) || !(*outcome)->ok) return std::nullopt;
  return (*outcome)->json_text;
}

}  // namespace bench
