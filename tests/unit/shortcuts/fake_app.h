#pragma once
// A fake host with the window and views the shortcuts use, the process-wide shortcut state put
// back to its start values, a fake clock, and the messages that log_line writes meanwhile.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/view_labels.h"
#include "shell/panel.h"
#include "shortcuts/actions.h"
#include "shortcuts/editor.h"
#include "shortcuts/keys_cache.h"
#include "shortcuts/registration.h"

namespace shortcuts {

using host::fake::FakeBackend;
using host::fake::FakeClock;
using host::fake::Op;

inline void PrintTo(ShortcutAction action, std::ostream* os) { *os << shortcut_action_name(action); }

// log_line's messages, without their time stamps, written while the capture ran.
class LogCapture {
 public:
  LogCapture() { ::testing::internal::CaptureStdout(); }
  ~LogCapture() {
    if (!taken_) (void)::testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> messages() {
    taken_ = true;
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(start, end - start);
      const std::size_t gap = line.find("  ");
      lines.push_back(gap == std::string::npos ? line : line.substr(gap + 2));
      start = end + 1;
    }
    return lines;
  }

 private:
  bool taken_ = false;
};

inline void reset_shortcut_state() {
  shortcuts_registered = false;
  shortcut_editor_open = false;
  {
    auto& table = shortcut_id_table();
    std::lock_guard guard(table.lock);
    table.bindings.clear();
    table.refused.clear();
    table.reported.clear();
  }
  cache_keys(default_keys());
  shell::reset_panel_state_for_tests();
}

inline std::vector<ShortcutBinding> bindings() {
  auto& table = shortcut_id_table();
  std::lock_guard guard(table.lock);
  return table.bindings;
}

struct FakeApp : ::testing::Test {
  FakeClock clock;
  std::shared_ptr<FakeBackend> backend = FakeBackend::create();
  host::App app = backend->app();

  void SetUp() override {
    clock.install();
    reset_shortcut_state();
    backend->add_window("main", {1280, 860}, 1.0, true);
    for (std::string_view label :
         {host::kToolbarView, host::kBrowserView, host::kPanelView, host::kShortcutEditorView}) {
      backend->add_view(std::string(label));
    }
  }
  // Threads left asleep in the clock park for good once it is gone; a thread waiting for the main
  // thread gets the loop's end as its answer.
  void TearDown() override { backend->shutdown(); }

  // Runs `body` on a thread of its own, as a hotkey press does, answering its posts meanwhile.
  template <class Body>
  void off_main(Body body) {
    std::atomic<bool> done{false};
    std::thread thread([&] {
      body();
      done = true;
    });
    EXPECT_TRUE(backend->pump_until([&] { return done.load(); }));
    thread.join();
    backend->pump_all();
  }
};

}  // namespace shortcuts
