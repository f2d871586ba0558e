#pragma once
// Running the real host inside a test: a fresh backend per test on this (the main) thread, the
// main loop pumped while the test waits, scripts run in views, pixels read from the screen.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/gtk/gtk_backend.h"
#include "host/host.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace hosttest {

using namespace std::chrono_literals;

// How long a test waits for a state by default. It is generous: a page's load in the sanitizer
// build on a machine loaded several times over has taken more than 30 s, and only a failing test
// ever waits it out. Every wait shares it, so that none is left shorter than the others.
inline constexpr std::chrono::milliseconds kWaitLimit = 120s;

// Runs the main loop until `done` holds; false when it still does not after `limit`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit);
// Runs the main loop for a while, for checks that something does not happen.
void pump_for(std::chrono::milliseconds period);

// The colour at a point of the screen, as 0xRRGGBB.
uint32_t screen_pixel(int x, int y);
// The top-level GTK window with this title, or null.
GtkWindow* toplevel_titled(const std::string& title);
// The window's views, in the order they were made, which is the order its layout holds them in.
std::vector<GtkWidget*> view_widgets(GtkWindow* toplevel);
int toplevel_count();
// The web view of any window, labelled or a pop-up, whose engine address is `address`, or null.
WebKitWebView* web_view_showing(const std::string& address);

class HostTest : public ::testing::Test {
 protected:
  void TearDown() override;

  void start(host::Context context, host::CommandHandler handler = {});
  void start(host::Context context, host::gtk::GtkBackend::Options options);
  host::App app() const { return host::App(backend_); }
  host::gtk::GtkBackend& backend() { return *backend_; }

  host::Window make_window(const std::string& label = "main", host::LogicalSize size = {800, 600});
  host::View add_view(const host::Window& w, host::ViewBuilder b, host::LogicalPosition pos = {0, 0},
                      host::LogicalSize size = {400, 300});
  host::View add_page(const host::Window& w, const std::string& label, const std::string& page,
                      host::LogicalPosition pos = {0, 0}, host::LogicalSize size = {400, 300});

  // The engine's own script execution in the view's main world, awaited.
  host::ScriptOutcome run_js(const std::string& label, const std::string& script);
  // The result of a script as JSON (null when it failed).
  host::Json js(const std::string& label, const std::string& script);
  // Waits until the script's result is true.
  bool wait_js(const std::string& label, const std::string& script, std::chrono::milliseconds limit = kWaitLimit);
  // Waits until the view has loaded `address` completely.
  bool wait_loaded(const std::string& label, const std::string& address);
  // Navigates the view to `address` and waits for the new document to load completely. Unlike
  // wait_loaded alone, this cannot be satisfied by the document already there when the view
  // shows `address` before the navigation.
  bool load_afresh(const std::string& label, const std::string& address);
  // Calls the page-side interface's `invoke` in the view and waits for it to settle:
  // {"ok": value} or {"err": text}.
  host::Json invoke(const std::string& label, const std::string& command, const host::Json& args);
  // Runs a promise-returning expression in the page and waits for it: {"ok": value} or {"err": text}.
  host::Json settle(const std::string& label, const std::string& promise_expression);

  obtest::TempFolder temp_folder_{"ob-host"};
  const std::filesystem::path temp_ = temp_folder_.path();

 private:
  // The application's data folder lies in the test's folder.
  obtest::ScopedEnv data_home_{"XDG_DATA_HOME", (temp_ / "data").c_str()};
  std::shared_ptr<host::gtk::GtkBackend> backend_;
};

}  // namespace hosttest
