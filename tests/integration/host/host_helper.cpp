// A small application on the real host, run as a child process by the tests that watch the whole
// process: setup, its failure, exit statuses, storage across runs and the scale factor.
//
// Usage: gtk_host_helper SCENARIO [ARGUMENT]

#include <gtk/gtk.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/log.h"
#include "fixture_pages.h"
#include "host/gtk/gtk_runtime.h"
#include "host/host.h"

namespace {

using namespace std::chrono_literals;

// Each report is one whole line on standard output, the form in which the watching test reads and
// compares it.
void say(const std::string& line) { base::print_stdout(line + "\n"); }

// Set first thing in main, before any setup runs, so that setup-order can tell which thread its
// callback is running on.
std::thread::id g_main_thread;

// Closes `main` as its user would.
void close_main() {
  // Closes every top-level window titled exactly "main" and leaves the others, such as a pop-up,
  // open; g_list_free releases only the list, not the windows.
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    if (title && std::string(title) == "main") gtk_window_close(GTK_WINDOW(l->data));
  }
  g_list_free(all);
}

// Label and title are both "main", the title close_main looks for, at 300x200.
host::Window main_window(host::App& app) { return host::create_window(app, "main", "main", {300, 200}).value(); }

// A view on an own page that calls `then` once the page has loaded.
host::Status add_page(const host::Window& w, const std::string& page, std::optional<host::Path> folder,
                      std::function<void(const host::View&)> then) {
  auto b = host::new_view_builder("page", page);
  if (folder) host::set_view_data_folder(b, *folder);
  // The load handler sees every Finished phase, reloads included; the shared flag, held by each
  // copy of the handler, lets `then` run only for the first.
  auto done = std::make_shared<bool>(false);
  host::set_view_page_load_handler(b, [done, then](const host::View& v, const host::Url&, host::PageLoadPhase phase) {
    if (phase != host::PageLoadPhase::Finished || *done) return;
    *done = true;
    then(v);
  });
  // Success means only that the view was added; `then` runs later, from the main loop, once the
  // page has loaded.
  auto v = host::add_child_view(w, std::move(b), {0, 0}, {300, 200});
  if (!v) return v.error();
  return base::ok();
}

// The status of with_native_view is discarded, so `done` is the only report of the script.
void run_script(const host::View& v, const std::string& script, std::function<void(const host::ScriptOutcome&)> done) {
  (void)host::with_native_view(v, [script, done](host::NativeView& native) { native.execute_script(script, done); });
}

// An unknown scenario yields null, which main turns into exit status 2.
host::SetupCallback scenario(const std::string& name, const std::string& argument) {
  if (name == "setup-order") {
    return [](host::App& app) -> host::Status {
      // Static, so the count goes on across calls to this callback; the printed number shows how
      // often setup ran.
      static std::atomic<int> runs{0};
      say("setup run " + std::to_string(++runs) +
          (std::this_thread::get_id() == g_main_thread ? " on the main thread" : " elsewhere"));
      auto w = main_window(app);
      // The detached thread posts work, queries the window from off the main thread and then posts
      // the close, all while setup still holds the main thread.
      std::thread([app, w] {
        (void)host::run_on_main_thread(app, [] { say("posted work ran"); });
        say(std::string("query answered ") + (host::window_inner_size(w).ok() ? "ok" : "error"));
        (void)host::run_on_main_thread(app, [] { close_main(); });
      }).detach();
      // Keeps setup running for 300 ms, so the thread's posts and query arrive before "setup
      // returns" is printed.
      std::this_thread::sleep_for(300ms);
      say("setup returns");
      return base::ok();
    };
  }
  if (name == "setup-fails") {
    return [](host::App&) -> host::Status { return host::Error{"the web runtime is missing"}; };
  }
  if (name == "extensions") {
    return [argument](host::App& app) -> host::Status {
      auto w = main_window(app);
      auto b = host::new_view_builder("browser", "index.html");
      host::set_view_kind(b, host::ViewKind::Web);
      host::set_view_extensions_folder(b, argument);
      auto v = host::add_child_view(w, std::move(b), {0, 0}, {300, 200});
      if (!v) return v.error();
      return base::ok();
    };
  }
  if (name == "throw") {
    return [](host::App& app) -> host::Status {
      main_window(app);
      std::thread([app] {
        (void)host::run_on_main_thread(app, [] { throw std::runtime_error("boom in main-thread work"); });
      }).detach();
      return base::ok();
    };
  }
  if (name == "close-with-popup") {
    return [](host::App& app) -> host::Status {
      auto w = main_window(app);
      auto b = host::new_view_builder("page", "popup.html");
      host::set_view_new_window_handler(
          b, [](const host::Url&, const host::WindowFeatures&) { return host::NewWindowDecision::Allow; });
      // A page opens a window only at its user's request; the engine's own script execution is one.
      host::set_view_page_load_handler(b, [](const host::View& v, const host::Url&, host::PageLoadPhase phase) {
        if (phase == host::PageLoadPhase::Finished)
          run_script(v, "window.open('about:blank', '', 'width=100,height=100'); true",
                     [](const host::ScriptOutcome&) {});
      });
      if (auto v = host::add_child_view(w, std::move(b), {0, 0}, {300, 200}); !v) return v.error();
      // Every 20 ms, checks for a second top-level window, the pop-up; only once it exists does it
      // close main, leaving the pop-up open.
      g_timeout_add(
          20,
          [](gpointer) -> gboolean {
            GList* all = gtk_window_list_toplevels();
            const bool popup_open = g_list_length(all) >= 2;
            g_list_free(all);
            if (!popup_open) return G_SOURCE_CONTINUE;
            say("pop-up open");
            close_main();
            return G_SOURCE_REMOVE;
          },
          nullptr);
      return base::ok();
    };
  }
  if (name == "storage-write" || name == "storage-read") {
    const bool write = name == "storage-write";
    return [argument, write](host::App& app) -> host::Status {
      auto w = main_window(app);
      // The data folder comes from the argument, so a write run and a later read run given the
      // same folder share localStorage.
      return add_page(w, "index.html", host::Path(argument), [write](const host::View& v) {
        const std::string script =
            write ? "localStorage.setItem('kept', 'across runs'); 'written'" : "localStorage.getItem('kept')";
        run_script(v, script, [](const host::ScriptOutcome& outcome) {
          // Prints the result's JSON text, or the error text when the script failed, then closes
          // main, ending the run.
          say("storage " + (outcome.ok ? outcome.json_text : outcome.error));
          close_main();
        });
      });
    };
  }
  if (name == "scale") {
    return [](host::App& app) -> host::Status {
      auto w = main_window(app);
      auto size = host::window_inner_size(w).value();
      say("inner " + std::to_string(size.width) + "x" + std::to_string(size.height) + " scale " +
          std::to_string(static_cast<int>(host::window_scale_factor(w).value())));
      // Closing is left to an idle callback, so it happens only after setup has returned and the
      // main loop runs.
      g_idle_add(
          [](gpointer) -> gboolean {
            close_main();
            return G_SOURCE_REMOVE;
          },
          nullptr);
      return base::ok();
    };
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  base::ignore_sigpipe();
  g_main_thread = std::this_thread::get_id();
  // Status 2 marks a usage error: no scenario given, or one this helper does not know.
  if (argc < 2) return 2;
  auto setup = scenario(argv[1], argc > 2 ? argv[2] : "");
  if (!setup) return 2;
  host::install_runtime(std::make_shared<host::gtk::GtkRuntime>());
  auto builder = host::new_app_builder();
  host::set_setup_callback(builder, std::move(setup));
  auto context = hosttest::fixture_context(
      {{"/index.html", hosttest::page("<p>index</p>")}, {"/popup.html", hosttest::page("<p>opener</p>")}}, {});
  // Each scenario ends by closing main.
  host::Status ran = host::run_app(std::move(builder), std::move(context));
  // Any return from run_app, successful or not, is reported here and turned into status 101.
  base::print_stderr("error while running: " + (ran.ok() ? std::string("returned") : ran.error_text()) + "\n");
  return 101;
}
