#pragma once
// The stage of the shell's unit tests: the fake host with the real application context, a fake
// clock, the window `main` and the views the shell expects, and the shell's process-wide state put
// back to its start values before every test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "context/context.h"
#include "host/fake/fake_host.h"
#include "host/host.h"
#include "host/view_labels.h"
#include "shell/ext_mode.h"
#include "shell/extensions_menu.h"
#include "shell/panel.h"
#include "shell/themes.h"
#include "updates/updates.h"

namespace shelltest {

using host::fake::FakeBackend;
using host::fake::FakeClock;
using host::fake::Op;

inline base::Url url(const std::string& text) {
  auto parsed = base::parse_url(text);
  if (!parsed) throw std::invalid_argument("not a URL: " + text);
  return *parsed;
}

// Built once: the compiled-in context with its grants and version.
inline const host::Context& app_context() {
  static const host::Context context = context::build_app_context(context::embedded_pages());
  return context;
}

inline const char* const kToolbarPage = "obrinthal://app/index.html";
inline const char* const kStartPage = "obrinthal://app/start.html";
inline const char* const kPanelPage = "chrome-extension://hjbaemnkpcfgoildhjbaemnkpcfgoild/popup/popup.html";

inline void reset_shell_state() {
  shell::reset_panel_state_for_tests();
  shell::reset_theme_for_tests();
  shell::reset_ext_mode_for_tests();
  shell::reset_menu_state_for_tests();
  updates::reset_update_state_for_tests();
}

class ShellTest : public ::testing::Test {
 protected:
  // Declared first so that it outlives the backend: threads of the test stay parked in it.
  FakeClock clock;
  std::shared_ptr<FakeBackend> backend = FakeBackend::create(app_context());
  host::App app = backend->app();

  void SetUp() override {
    clock.install();
    reset_shell_state();
  }
  void TearDown() override { backend->shutdown(); }

  // The window `main` and the five views, each on its first page.
  void add_main_window(host::PhysicalSize size = {1280, 860}, double scale = 1.0) {
    backend->add_window("main", size, scale, true);
  }
  void add_views(const std::vector<std::string>& labels = {
                     std::string(host::kToolbarView), std::string(host::kBrowserView), std::string(host::kPanelView),
                     std::string(host::kExtensionsMenuView), std::string(host::kShortcutEditorView)}) {
    for (const std::string& label : labels) {
      backend->add_view(label);
      if (label == host::kToolbarView) backend->set_view_url(label, url(kToolbarPage));
      if (label == host::kBrowserView) backend->set_view_url(label, url(kStartPage));
      if (label == host::kPanelView) backend->set_view_url(label, url(kPanelPage));
      if (label == host::kExtensionsMenuView) backend->set_view_url(label, url("obrinthal://app/extensions.html"));
      if (label == host::kShortcutEditorView) backend->set_view_url(label, url("obrinthal://app/shortcuts.html"));
    }
  }
  void add_window_and_views() {
    add_main_window();
    add_views();
  }

  host::Window main_window() { return host::Window(app, "main"); }
  host::View view(const std::string& label) { return host::View(app, label); }

  std::vector<Op> ops_of_view(const std::string& label) const {
    std::vector<Op> out;
    for (const Op& op : backend->ops())
      if (op.label == label) out.push_back(op);
    return out;
  }
  // The emitted events as "label event payload".
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& e : backend->emitted()) out.push_back(e.label + " " + e.event + " " + e.payload.dump());
    return out;
  }
};

}  // namespace shelltest
