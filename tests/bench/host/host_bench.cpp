// Figures of the GTK host, printed, never asserted:
//  - a page command's round trip over 10,000 sequential calls (median, 99th percentile): the page
//    awaits each call before making the next, so the time between two arrivals at the handler is
//    one whole trip, handler to page and back, including the page's own work;
//  - process start to the first own page loaded, over a few starts of this same program.
//
// Usage: gtk_host_bench [CALLS]      (the child mode "first-page" is for its own use)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "bench_host.h"
#include "host/gtk/gtk_backend.h"
#include "host/gtk/gtk_runtime.h"
#include "host/host.h"
#include "temp_folder.h"

extern char** environ;

namespace {

using bench::monotonic_ns;
using bench::pump_until;

host::Context bench_context() {
  host::Context c = bench::page_context();
  c.grants["ping"] = {host::CommandGrant{true, {}, {"page"}}};
  return c;
}

int round_trips(int calls) {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  const obtest::TempFolder folder("ob-bench");
  std::vector<int64_t> arrivals;
  arrivals.reserve(static_cast<std::size_t>(calls) + 1);
  host::gtk::GtkBackend::Options options;
  options.command_handler = [&arrivals](host::Call& call) {
    arrivals.push_back(monotonic_ns());
    host::resolve_command(call, call.args["n"]);
    return true;
  };
  auto backend = host::gtk::GtkBackend::create(bench_context(), std::move(options)).value();
  host::App app(backend);
  auto window = host::create_window(app, "main", "bench", {400, 300}).value();
  auto b = host::new_view_builder("page", "index.html");
  host::set_view_data_folder(b, folder.path());
  (void)host::add_child_view(window, std::move(b), {0, 0}, {400, 300}).value();
  pump_until([&] {
    return bench::run_js(*backend, "page",
                         "document.readyState === 'complete' && location.protocol === 'obrinthal:'") == "true";
  });

  (void)bench::run_js(*backend, "page", "window.__obDesktopHost.invoke('ping', {n: 0}); true");  // warm-up
  pump_until([&] { return arrivals.size() == 1; });
  arrivals.clear();
  const std::string loop = "(async () => { for (let i = 0; i < " + std::to_string(calls) +
                           "; i++) await window.__obDesktopHost.invoke('ping', {n: i}); })(); true";
  (void)bench::run_js(*backend, "page", loop);
  if (!pump_until([&] { return arrivals.size() == static_cast<std::size_t>(calls); })) return 1;
  std::vector<double> trips;
  for (std::size_t i = 1; i < arrivals.size(); ++i)
    trips.push_back(static_cast<double>(arrivals[i] - arrivals[i - 1]) / 1e6);
  std::sort(trips.begin(), trips.end());
  std::printf("page command round trip over %d calls: median %.3f ms, p99 %.3f ms\n", calls, trips[trips.size() / 2],
              trips[trips.size() * 99 / 100]);
  backend->shutdown();
  return 0;
}

// The child: the host started the way the application starts it; prints the monotonic clock when
// its first own page has finished loading, then closes.
int first_page(const char* folder) {
  host::install_runtime(std::make_shared<host::gtk::GtkRuntime>());
  auto builder = host::new_app_builder();
  host::set_setup_callback(builder, [folder](host::App& app) -> host::Status {
    auto window = host::create_window(app, "main", "bench", {400, 300});
    if (!window) return window.error();
    auto b = host::new_view_builder("page", "index.html");
    host::set_view_data_folder(b, folder);
    host::set_view_page_load_handler(b, [](const host::View&, const host::Url&, host::PageLoadPhase phase) {
      if (phase != host::PageLoadPhase::Finished) return;
      base::print_stdout(std::to_string(monotonic_ns()) + "\n");
      base::exit_process(0);
    });
    auto view = host::add_child_view(*window, std::move(b), {0, 0}, {400, 300});
    if (!view) return view.error();
    return base::ok();
  });
  (void)host::run_app(std::move(builder), bench_context());
  return 1;
}

int start_to_first_page(const char* self) {
  constexpr int kStarts = 5;
  const obtest::TempFolder temp("ob-bench");
  std::string folder = temp.path().string();
  const std::string out = folder + "/out.txt";
  std::vector<double> ms;
  for (int i = 0; i < kStarts; ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string mode = "first-page";
    std::vector<char*> argv = {const_cast<char*>(self), mode.data(), folder.data(), nullptr};
    pid_t pid = 0;
    const int64_t started = monotonic_ns();
    if (posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) != 0) return 1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    FILE* f = std::fopen(out.c_str(), "r");
    long long loaded = 0;
    if (!f || std::fscanf(f, "%lld", &loaded) != 1) return 1;
    std::fclose(f);
    ms.push_back(static_cast<double>(loaded - started) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("process start to first own page loaded over %d starts: median %.1f ms, min %.1f ms, max %.1f ms\n",
              kStarts, ms[ms.size() / 2], ms.front(), ms.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "first-page") return first_page(argv[2]);
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  if (int failed = round_trips(calls)) return failed;
  return start_to_first_page(argv[0]);
}
