// The shortcut and update services plug into the backend; without them the operations say so.

#include "fixture_pages.h"
#include "harness.h"

namespace hosttest {
namespace {

// Logs every call into the caller's vector so the test can check the order the backend makes them
// in; registering KeyQ fails with an error, and any other code succeeds.
struct RecordingHotkeys final : host::HotkeyService {
  explicit RecordingHotkeys(std::vector<std::string>& log) : log(log) {}
  host::Status register_hotkey(const host::Hotkey& h) override {
    log.push_back("register " + h.code_name);
    if (h.code_name == "KeyQ") return host::Error{"not available: Ctrl+Q"};
    return base::ok();
  }
  host::Status unregister_all() override {
    log.push_back("unregister all");
    return base::ok();
  }
  // Held by reference, so the caller's vector must outlive this service.
  std::vector<std::string>& log;
};

class ServicesTest : public HostTest {};

TEST_F(ServicesTest, WithoutTheServicesTheOperationsFail) {
  // No hotkey or updater service is given here, so each operation below reports its service as
  // unavailable.
  start(fixture_context({}, {}));
  auto hotkey = host::register_hotkey(app(), host::Hotkey{host::kCtrl, 24, "KeyX"});
  ASSERT_FALSE(hotkey.ok());
  EXPECT_EQ(hotkey.error_text(), "global shortcuts unavailable");
  EXPECT_EQ(host::unregister_all_hotkeys(app()).error_text(), "global shortcuts unavailable");
  EXPECT_EQ(host::hotkeys_available(app()).error_text(), "global shortcuts unavailable");
  EXPECT_EQ(host::updater_from_state(app()).error_text(), "updater unavailable");
}

TEST_F(ServicesTest, TheServicesGetTheCallsAndReportPressesWithTheApplication) {
  std::vector<std::string> log;
  std::function<void(const host::Hotkey&, host::HotkeyState)> press;
  std::vector<std::string> pressed;
  host::gtk::GtkBackend::Options options;
  // The plugin gets Alt+Digit1 up front, and the log shows it registered before any call the test
  // makes.
  options.hotkeys = host::new_hotkey_plugin(
      {host::Hotkey{host::kAlt, 10, "Digit1"}}, [&](const host::App& a, const host::Hotkey& h, host::HotkeyState s) {
        EXPECT_EQ(&a.backend(), &backend());
        pressed.push_back(h.code_name + (s == host::HotkeyState::Pressed ? " down" : " up"));
      });
  // The factory receives the backend's press callback; keeping it in `press` lets the test fire
  // presses by hand.
  options.services.hotkeys = [&](std::function<void(const host::Hotkey&, host::HotkeyState)> on_event) {
    press = std::move(on_event);
    return std::make_unique<RecordingHotkeys>(log);
  };
  options.updater = true;
  // This factory always fails, naming the context's identifier, so the error text shows it got the
  // app's context.
  options.services.updater = [](const host::Context& c) -> host::Result<std::unique_ptr<host::Updater>> {
    return host::Error{"updater for " + c.identifier};
  };
  start(fixture_context({}, {}), std::move(options));

  EXPECT_TRUE(host::hotkeys_available(app()).ok());
  EXPECT_TRUE(host::register_hotkey(app(), host::Hotkey{host::kCtrl, 24, "KeyX"}).ok());
  EXPECT_EQ(host::register_hotkey(app(), host::Hotkey{host::kCtrl, 24, "KeyQ"}).error_text(), "not available: Ctrl+Q");
  EXPECT_TRUE(host::unregister_all_hotkeys(app()).ok());
  // Digit1 comes first, then the test's calls in order; KeyQ is logged even though registering it
  // failed.
  EXPECT_EQ(log, (std::vector<std::string>{"register Digit1", "register KeyX", "register KeyQ", "unregister all"}));

  ASSERT_TRUE(press);
  // Each press goes through the plugin's handler, which checks that the app it is given belongs to
  // this backend.
  press(host::Hotkey{host::kCtrl, 24, "KeyX"}, host::HotkeyState::Pressed);
  press(host::Hotkey{host::kCtrl, 24, "KeyX"}, host::HotkeyState::Released);
  EXPECT_EQ(pressed, (std::vector<std::string>{"KeyX down", "KeyX up"}));
  EXPECT_EQ(host::updater_from_state(app()).error_text(), "updater for app.obrinthal.hosttest");
}

}  // namespace
}  // namespace hosttest
