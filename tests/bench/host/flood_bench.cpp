// Figures of the GTK host under hostile page messages, printed, never asserted. Three views: `toolbar`
// (granted, its own page), `browser` (no grant names it) and `web` (granted, but showing a page of
// another origin).
//  - a flood: `browser` or `web` posts messages of MESSAGE_BYTES, fire and forget, for SECONDS, while
//    `toolbar` awaits one call after another. Printed: how many the page posted, the longest gap of
//    a 10 ms main-loop timer, the toolbar's longest round trip, and how long after the flood's end
//    the page had all its answers;
//  - one huge message of HUGE_MIB from each view: the peak resident set of this process (the UI
//    process) while the host takes it.
//
// Usage: gtk_flood_bench [SECONDS [MESSAGE_BYTES [HUGE_MIB]]]      (defaults 10, 1000000, 768)

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/url.h"
#include "bench_host.h"
#include "host/gtk/gtk_backend.h"
#include "host/host.h"
#include "loopback_server.h"
#include "temp_folder.h"

namespace {

using bench::monotonic_ns;
using bench::pump_until;
using bench::run_js;

host::Context bench_context() {
  host::Context c = bench::page_context();
  c.grants["ping"] = {host::CommandGrant{true, {}, {"toolbar"}}};
  // Granted to own pages only, and `web` shows none.
  c.grants["elsewhere"] = {host::CommandGrant{true, {}, {"web"}}};
  return c;
}

double ms_since(int64_t start) { return static_cast<double>(monotonic_ns() - start) / 1e6; }

// The peak resident set of this process since the last reset, in MiB.
long peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  }
  return -1;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Bench {
  std::shared_ptr<host::gtk::GtkBackend> backend;
  std::vector<int64_t> pings;  // arrival times of the granted view's calls
  obtest::LoopbackServer server;

  bool start(const obtest::TempFolder& folder) {
    host::gtk::GtkBackend::Options options;
    options.command_handler = [this](host::Call& call) {
      pings.push_back(monotonic_ns());
      host::resolve_command(call, host::Json(nullptr));
      return true;
    };
    auto created = host::gtk::GtkBackend::create(bench_context(), std::move(options));
    if (!created) return false;
    backend = *created;
    host::App app(backend);
    auto window = host::create_window(app, "main", "bench", {900, 300}).value();
    server.serve("/web.html", "<!doctype html><p>web</p>");
    const std::pair<const char*, std::string> views[] = {
        {"toolbar", "obrinthal://app/index.html"},
        {"browser", "obrinthal://app/index.html"},
        {"web", server.url("/web.html")},
    };
    double x = 0;
    for (const auto& [label, address] : views) {
      auto b = host::new_view_builder(label, base::parse_url(address).value());
      host::set_view_data_folder(b, folder.path() / label);
      (void)host::add_child_view(window, std::move(b), {x, 0}, {300, 300}).value();
      x += 300;
    }
    for (const auto& [label, address] : views) {
      const std::string loaded =
          "document.readyState === 'complete' && location.href === " + host::Json(address).dump();
      if (!pump_until([&] { return run_js(*backend, label, loaded) == "true"; })) return false;
    }
    return true;
  }
};

// Sends one message of `bytes`: straight into the channel where the view has one, else through the
// page-side interface.
std::string sender_script(long bytes) {
  return "const filler = 'x'.repeat(" + std::to_string(std::max(0L, bytes - 32)) +
         ");"
         "const text = JSON.stringify({cmd: 'ping', args: {input: filler}});"
         "const handlers = window.webkit && window.webkit.messageHandlers;"
         "const channel = handlers && handlers.obDesktopHost;"
         "const send = channel ? () => channel.postMessage(text)"
         "                     : () => window.__obDesktopHost.invoke('ping', {input: filler});";
}

int flood(const char* sender, int seconds, long message_bytes) {
  const obtest::TempFolder folder("ob-flood-bench");
  Bench bench;
  if (!bench.start(folder)) return 1;
  auto& backend = *bench.backend;

  // A 10 ms timer of the main loop notes the longest time between two of its turns.
  struct Gaps {
    int64_t last = monotonic_ns();
    int64_t longest = 0;
  } gaps;
  const guint timer = g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        auto* g = static_cast<Gaps*>(data);
        const int64_t now = monotonic_ns();
        g->longest = std::max(g->longest, now - g->last);
        g->last = now;
        return G_SOURCE_CONTINUE;
      },
      &gaps);

  // The granted view calls, one after the other, for as long as the bench runs.
  (void)run_js(backend, "toolbar",
               "(async () => { for (;;) await window.__obDesktopHost.invoke('ping', {}).catch(() => {}); })(); true");
  pump_until([&] { return bench.pings.size() > 10; });

  const std::string flood_script = "(() => {" + sender_script(message_bytes) +
                                   "  const state = window.__flood = {sent: 0, answered: 0, done: false};"
                                   "  const end = Date.now() + " +
                                   std::to_string(seconds * 1000) +
                                   ";"
                                   "  const count = () => { state.answered++; };"
                                   "  (function burst() {"
                                   "    for (let i = 0; i < 10; i++) { send().then(count, count); state.sent++; }"
                                   "    if (Date.now() < end) setTimeout(burst, 0); else state.done = true;"
                                   "  })();"
                                   "})(); true";
  const std::size_t pings_before = bench.pings.size();
  const int64_t started = monotonic_ns();
  gaps = Gaps{};
  (void)run_js(backend, sender, flood_script);
  pump_until([&] { return ms_since(started) >= seconds * 1000.0; });
  const int64_t flood_end = monotonic_ns();
  std::string state;
  pump_until([&] {
    auto s = run_js(backend, sender,
                    "window.__flood.done && window.__flood.answered === window.__flood.sent ? window.__flood.sent : 0");
    if (s && *s != "0") state = *s;
    return !state.empty();
  });
  const double drained_ms = ms_since(flood_end);
  int64_t longest_trip = 0;
  for (std::size_t i = pings_before + 1; i < bench.pings.size(); ++i)
    longest_trip = std::max(longest_trip, bench.pings[i] - bench.pings[i - 1]);
  g_source_remove(timer);
  std::printf(
      "flood of %d s, %ld-byte messages from %s: %s messages posted; longest main-loop gap %.0f ms; "
      "longest toolbar round trip %.0f ms (%zu calls answered); all answered %.0f ms after the flood's end\n",
      seconds, message_bytes, sender, state.c_str(), static_cast<double>(gaps.longest) / 1e6,
      static_cast<double>(longest_trip) / 1e6, bench.pings.size() - pings_before, drained_ms);
  backend.shutdown();
  return 0;
}

int huge(long mib) {
  const obtest::TempFolder folder("ob-flood-bench");
  Bench bench;
  if (!bench.start(folder)) return 1;
  auto& backend = *bench.backend;
  for (const char* label : {"browser", "web", "toolbar"}) {
    pump_until([] { return false; }, 1);
    reset_peak_rss();
    const long before = peak_rss_mib();
    const std::string script = "window.__huge = null; (() => {" + sender_script(mib * 1024 * 1024) +
                               "send().then(() => 'answered', (e) => String(e && e.message || e))"
                               ".then((t) => { window.__huge = t; }); })(); true";
    (void)run_js(backend, label, script);
    std::optional<std::string> answer;
    pump_until([&] {
      answer = run_js(backend, label, "window.__huge");
      return answer && *answer != "null";
    });
    std::printf(
        "one %ld MiB message from %s: peak resident set of the UI process %ld MiB (%ld MiB before); answer %s\n", mib,
        label, peak_rss_mib(), before, answer ? answer->substr(0, 120).c_str() : "(none)");
  }
  backend.shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const long bytes = argc > 2 ? std::max(64L, std::atol(argv[2])) : 1'000'000;
  const long mib = argc > 3 ? std::max(1L, std::atol(argv[3])) : 768;
  for (const char* sender : {"browser", "web"}) {
    if (int failed = flood(sender, seconds, bytes)) return failed;
  }
  return huge(mib);
}
