// run_app hands the builder to the installed runtime; handles look their native objects up by label.

#include <gtest/gtest.h>

#include <thread>

#include "host/fake/fake_host.h"
#include "host/host.h"

namespace {

using host::Json;
using host::fake::FakeBackend;
using host::fake::FakeRuntime;

// ---------------------------------------------------------------------------------------------
// run_app and the fake runtime.

struct RunApp : ::testing::Test {
  // The runtime is installed globally, so each test clears it to keep the next test from seeing
  // it.
  void TearDown() override { host::install_runtime(nullptr); }
};

// With no runtime installed run_app fails at once with a fixed text.
TEST_F(RunApp, WithoutRuntimeIsAnError) {
  host::install_runtime(nullptr);
  base::Status s = host::run_app(host::new_app_builder(), host::Context{});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error_text(), "no host runtime installed");
}

// Installs the fake runtime, builds an app with two plugins, a handler and a setup callback, then
// drives the resulting backend.
TEST_F(RunApp, SetupRunsOnTheCallingThreadWithTheContextAndHandlers) {
  auto runtime = std::make_shared<FakeRuntime>();
  host::install_runtime(runtime);

  std::vector<std::string> pressed;
  host::AppBuilder b = host::new_app_builder();
  host::add_plugin(b, host::new_updater_plugin());
  // The hotkey callback records the code name with down or up for each press it gets.
  host::add_plugin(b, host::new_hotkey_plugin({}, [&](const host::App&, const host::Hotkey& h, host::HotkeyState s) {
                     pressed.push_back(h.code_name + (s == host::HotkeyState::Pressed ? " down" : " up"));
                   }));
  // The handler answers every call with the command's own name and claims it.
  host::set_command_handler(b, [](host::Call& call) {
    host::resolve_command(call, Json(call.command));
    return true;
  });
  std::thread::id setup_thread;
  std::string product;
  // Setup records its thread and the product name, makes the main window with a toolbar view and
  // registers Ctrl+KeyR, returning the first failure it meets.
  host::set_setup_callback(b, [&](host::App& app) -> base::Status {
    setup_thread = std::this_thread::get_id();
    product = host::app_context(app).product_name;
    auto w = host::create_window(app, "main", "Obrinthal", {1280, 860});
    if (!w) return w.error();
    auto v = host::add_child_view(*w, host::new_view_builder("toolbar", std::string("index.html")), {0, 0}, {1280, 44});
    if (!v) return v.error();
    return host::register_hotkey(app, host::Hotkey{host::kCtrl, 27, "KeyR"});
  });

  host::Context context;
  context.product_name = "Obrinthal Desktop";
  context.grants["nav_go"] = {host::CommandGrant{true, {}, {"toolbar"}}};
  // With the fake runtime run_app returns once setup is done, so the test can inspect the backend
  // afterwards.
  ASSERT_TRUE(host::run_app(std::move(b), std::move(context)));

  EXPECT_EQ(setup_thread, std::this_thread::get_id());
  EXPECT_EQ(product, "Obrinthal Desktop");
  // The runtime's backend is the one setup created windows and views in.
  FakeBackend& backend = *runtime->backend();
  EXPECT_EQ(runtime->plugins().size(), 2u);

  auto page = backend.invoke("toolbar", "nav_go");
  ASSERT_TRUE(page->answered());
  EXPECT_EQ(page->answer().value, Json("nav_go"));

  // press_hotkey reports whether the combination was registered; only Ctrl+KeyR was, so Ctrl+KeyL
  // reaches no callback and pressed holds just the two KeyR events.
  EXPECT_TRUE(backend.press_hotkey("Ctrl+KeyR", host::HotkeyState::Pressed));
  EXPECT_TRUE(backend.press_hotkey("Ctrl+KeyR", host::HotkeyState::Released));
  EXPECT_FALSE(backend.press_hotkey("Ctrl+KeyL", host::HotkeyState::Pressed));
  EXPECT_EQ(pressed, (std::vector<std::string>{"KeyR down", "KeyR up"}));
}

TEST_F(RunApp, SetupFailureComesBackToTheCaller) {
  auto backend = FakeBackend::create();
  // The next create_window call on this backend fails with the text no display.
  backend->fail_next("create_window", "no display");
  host::install_runtime(std::make_shared<FakeRuntime>(backend));

  host::AppBuilder b = host::new_app_builder();
  host::set_setup_callback(b, [](host::App& app) -> base::Status {
    auto w = host::create_window(app, "main", "Obrinthal", {1280, 860});
    if (!w) return w.error();
    return base::ok();
  });
  base::Status s = host::run_app(std::move(b), host::Context{});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error_text(), "no display");
  // The failed setup leaves no main window behind.
  EXPECT_FALSE(backend->window("main"));
}

// ---------------------------------------------------------------------------------------------
// Handles.

TEST(Handles, LookupsAnswerNothingForAbsentLabels) {
  auto backend = FakeBackend::create();
  host::App app = backend->app();
  // Lookups by a label nothing has been added under return an empty result.
  EXPECT_FALSE(host::lookup_window(app, "main"));
  EXPECT_FALSE(host::lookup_view(app, "panel"));

  backend->add_window("main", {1280, 860});
  // The view is added inside the main window, which view_window below reports.
  backend->add_view("panel", "main");
  auto w = host::lookup_window(app, "main");
  auto v = host::lookup_view(app, "panel");
  ASSERT_TRUE(w);
  ASSERT_TRUE(v);
  EXPECT_EQ(w->label(), "main");
  EXPECT_EQ(v->label(), "panel");

  auto holder = host::view_window(*v);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->label(), "main");

  // Removing the view makes fresh lookups fail, but the handle v kept from before still exists.
  backend->remove_view("panel");
  EXPECT_FALSE(host::lookup_view(app, "panel"));
  auto gone = host::view_window(*v);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error_text(), "view panel not found");
  // The handle still names the label; the operation fails, nothing else does.
  base::Status hidden = host::hide_view(*v);
  // The same not-found text comes back from every operation tried on the stale handle.
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error_text(), "view panel not found");
}

}  // namespace
