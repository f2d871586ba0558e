// Start-up on the fake runtime: the window, its five views with their pages, profiles, handlers and
// first rectangles, the background threads, and the two log lines of setup.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/paths.h"
#include "scoped_env.h"
#include "shell/ext_mode.h"
#include "shell_fixture.h"
#include "stdout_capture.h"
#include "temp_folder.h"

namespace apptest {
namespace {

using namespace shelltest;  // the shell's stage, which the whole application runs on too

using namespace std::chrono_literals;
using host::fake::FakeRuntime;
using obtest::ScopedEnv;

class Setup : public ::testing::Test {
 protected:
  FakeClock clock;
  std::shared_ptr<FakeBackend> backend = FakeBackend::create();
  std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>(backend);
  obtest::TempFolder temp{"shell-setup"};
  const std::filesystem::path data_home = temp.path();
  std::optional<ScopedEnv> xdg;

  void SetUp() override {
    clock.install();
    reset_shell_state();
    xdg.emplace("XDG_DATA_HOME", data_home.c_str());
    // The update check that setup starts waits in the service for the rest of the test, so that
    // its line never mixes with setup's.
    backend->updates().hold();
    host::install_runtime(runtime);
  }
  void TearDown() override {
    backend->shutdown();
    // The views' handlers hold the application, and so the backend that holds them: let go.
    for (const char* label : {"toolbar", "browser", "panel", "extmenu", "shortcuts"}) backend->remove_view(label);
    host::install_runtime(nullptr);
    xdg.reset();
  }

  // The operations on windows and views, without those of the update check's thread.
  std::vector<Op> view_ops() const {
    std::vector<Op> out;
    for (const Op& op : backend->ops())
      if (op.kind != "make_updater") out.push_back(op);
    return out;
  }
  std::filesystem::path toolbar_profile() const { return data_home / "app.obrinthal.desktop" / "toolbar-profile"; }
  static std::filesystem::path extensions_folder() { return base::resource_dir().value() / "extensions"; }
};

TEST_F(Setup, AppMainBuildsTheWindowAndItsFiveViewsAndLaysThemOut) {
  obtest::StdoutCapture log;
  ASSERT_EQ(app::app_main(), 0);
  log.restore();

  EXPECT_EQ(log.messages(), (std::vector<std::string>{"extensions path: " + extensions_folder().string(),
                                                      "main window created (toolbar + browser views)"}));
  EXPECT_EQ(view_ops(),
            (std::vector<Op>{
                {"create_window", "main", "Obrinthal,1280,860", ""},
                {"add_child_view", "toolbar", "main,index.html,0,0,1280,44", ""},
                {"add_child_view", "browser", "main,start.html,0,44,1280,816", ""},
                {"add_child_view", "panel",
                 "main,chrome-extension://hjbaemnkpcfgoildhjbaemnkpcfgoild/popup/popup.html,1280,44,1,816", ""},
                {"add_child_view", "extmenu", "main,extensions.html,952,40,320,120", ""},
                {"hide_view", "extmenu", "", ""},
                {"add_child_view", "shortcuts", "main,shortcuts.html,0,44,440,360", ""},
                {"hide_view", "shortcuts", "", ""},
                {"on_window_event", "main", "", ""},
                {"window_inner_size", "main", "", ""},
                {"window_scale_factor", "main", "", ""},
                {"set_view_position", "toolbar", "0,0", ""},
                {"set_view_size", "toolbar", "1280,44", ""},
                {"set_view_position", "browser", "0,44", ""},
                {"set_view_size", "browser", "1280,816", ""},
                {"set_view_position", "panel", "1280,44", ""},
                {"set_view_size", "panel", "380,816", ""},
                {"focus_view", "browser", "", ""},
            }));

  struct Expected {
    const char* label;
    std::optional<std::filesystem::path> data_folder;
    std::optional<std::filesystem::path> extensions_folder;
    host::ViewKind kind;
    bool new_window_handler;
    bool visible;
    host::LogicalPosition position;
    host::LogicalSize size;
  } expected[] = {
      {"toolbar", toolbar_profile(), std::nullopt, host::ViewKind::OwnPage, false, true, {0, 0}, {1280, 44}},
      {"browser", std::nullopt, extensions_folder(), host::ViewKind::Web, true, true, {0, 44}, {1280, 816}},
      {"panel", std::nullopt, std::nullopt, host::ViewKind::ExtensionPage, true, true, {1280, 44}, {380, 816}},
      {"extmenu", toolbar_profile(), std::nullopt, host::ViewKind::OwnPage, false, false, {952, 40}, {320, 120}},
      {"shortcuts", toolbar_profile(), std::nullopt, host::ViewKind::OwnPage, false, false, {0, 44}, {440, 360}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.label);
    auto v = backend->view(e.label);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->builder.data_folder, e.data_folder);
    EXPECT_EQ(v->builder.extensions_folder, e.extensions_folder);
    EXPECT_EQ(v->builder.kind, e.kind);
    EXPECT_EQ(static_cast<bool>(v->builder.new_window_handler), e.new_window_handler);
    EXPECT_EQ(v->visible, e.visible);
    EXPECT_EQ(v->position.x, e.position.x);
    EXPECT_EQ(v->position.y, e.position.y);
    EXPECT_EQ(v->size.width, e.size.width);
    EXPECT_EQ(v->size.height, e.size.height);
  }
  EXPECT_TRUE(backend->view("browser")->builder.page_load_handler);
  EXPECT_FALSE(backend->view("toolbar")->builder.page_load_handler);
  // The panel's pages get the bridge before their own scripts.
  const auto scripts = backend->view("panel")->builder.init_scripts;
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(scripts[0].ends_with(shell::panel_shim_script()));
  for (const char* label : {"toolbar", "browser", "extmenu", "shortcuts"})
    EXPECT_TRUE(backend->view(label)->builder.init_scripts.empty()) << label;
  // The browser starts on the start page without a fragment.
  EXPECT_EQ(backend->view("browser")->url->href(), kStartPage);

  // The host got the updater and hotkey plug-ins, in that order, and the dispatcher with the
  // compiled-in grants. The hotkey plug-in starts with no shortcuts: the focus watcher registers them.
  ASSERT_EQ(runtime->plugins().size(), 2u);
  EXPECT_TRUE(std::holds_alternative<host::UpdaterPlugin>(runtime->plugins()[0]));
  ASSERT_TRUE(std::holds_alternative<host::HotkeyPlugin>(runtime->plugins()[1]));
  EXPECT_TRUE(std::get<host::HotkeyPlugin>(runtime->plugins()[1]).shortcuts.empty());
  auto mode = backend->invoke("toolbar", "extension_mode");
  ASSERT_TRUE(mode->answered());
  EXPECT_EQ(mode->answer().value, "normal");
  ASSERT_TRUE(clock.wait_for_sleepers(1));
}

TEST_F(Setup, SetupStartsTheWatcherAndTheUpdateCheckAndInstallsTheHandlers) {
  ASSERT_EQ(app::app_main(), 0);
  backend->take_ops();

  // The update check starts at once; the watcher sleeps 1.5 s before its first probe.
  ASSERT_TRUE(backend->updates().wait_for_calls(1));
  EXPECT_EQ(backend->updates().calls(), std::vector<std::string>{"check"});
  // Both the display-mode watcher and the focus watcher must be asleep before the clock moves, or
  // the one that falls asleep later never wakes.
  ASSERT_TRUE(clock.wait_for_sleepers(2));
  clock.advance(1500ms);
  ASSERT_TRUE(backend->pump_until([&] { return !backend->ops_of({"native_execute_script"}).empty(); }));
  EXPECT_EQ(backend->ops_of({"with_native_view"}), (std::vector<Op>{{"with_native_view", "panel", "", ""}}));

  // The window's handler: a resize hides the menu and lays out again.
  backend->take_ops();
  backend->fire_window_event("main", {host::WindowEventKind::Resized, {1000, 700}});
  auto ops = backend->ops_of({"hide_view", "set_view_size"});
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front(), (Op{"hide_view", "extmenu", "", ""}));

  // The browser's and the panel's handlers.
  backend->fire_page_load("browser", url("https://example.com/"), host::PageLoadPhase::Finished);
  EXPECT_EQ(backend->window("main")->title, "Obrinthal \u2013 example.com");
  EXPECT_EQ(backend->request_new_window("browser", url("about:blank")), host::NewWindowDecision::Deny);
  EXPECT_EQ(backend->request_new_window("browser", url("https://example.com/")), host::NewWindowDecision::Allow);
  backend->take_ops();
  EXPECT_EQ(backend->request_new_window("panel", url("https://shortcuts.obrinthal.invalid/shortcuts")),
            host::NewWindowDecision::Deny);
  EXPECT_EQ(backend->ops(), (std::vector<Op>{{"emit_to_view", "toolbar", "open-shortcuts null", ""}}));
  ASSERT_TRUE(clock.wait_for_sleepers(1));
}

struct FailureCase {
  const char* name;
  std::function<void(FakeBackend&)> arrange;
  std::string error;
  std::vector<std::string> views;  // the views that exist afterwards
  bool watcher_started;
};

class SetupFailure : public Setup, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SetupFailure, EndsSetupWithTheFailingStepsError) {
  const FailureCase& c = GetParam();
  c.arrange(*backend);
  host::AppBuilder builder = host::new_app_builder();
  host::set_setup_callback(builder, app::setup_app);

  obtest::StdoutCapture log;
  auto ran = host::run_app(std::move(builder), app_context());
  log.restore();

  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error_text(), c.error);
  for (const char* label : {"toolbar", "browser", "panel", "extmenu", "shortcuts"}) {
    const bool expected = std::find(c.views.begin(), c.views.end(), label) != c.views.end();
    EXPECT_EQ(backend->view(label).has_value(), expected) << label;
  }
  EXPECT_EQ(log.messages(), std::vector<std::string>{"extensions path: " + extensions_folder().string()});
  if (c.watcher_started) {
    ASSERT_TRUE(clock.wait_for_sleepers(1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shell, SetupFailure,
    ::testing::Values(FailureCase{"WindowRefused",
                                  [](FakeBackend& b) { b.fail_next("create_window", "no display"); },
                                  "no display",
                                  {},
                                  false},
                      FailureCase{"NoWebEngine",
                                  [](FakeBackend& b) { b.fail_next("add_child_view", "no web engine"); },
                                  "no web engine",
                                  {},
                                  false},
                      // The browser view cannot be made (its extensions folder unreadable, say): setup ends there.
                      FailureCase{"BrowserRefused",
                                  [](FakeBackend& b) { b.add_view("browser"); },
                                  "view browser already exists",
                                  {"toolbar", "browser"},
                                  false},
                      FailureCase{"MenuCannotBeHidden",
                                  [](FakeBackend& b) { b.fail_next("hide_view", "cannot hide"); },
                                  "cannot hide",
                                  {"toolbar", "browser", "panel", "extmenu"},
                                  true},
                      FailureCase{"MenuRefused",
                                  [](FakeBackend& b) { b.add_view("extmenu"); },
                                  "view extmenu already exists",
                                  {"toolbar", "browser", "panel", "extmenu"},
                                  true},
                      FailureCase{"EditorRefused",
                                  [](FakeBackend& b) { b.add_view("shortcuts"); },
                                  "view shortcuts already exists",
                                  {"toolbar", "browser", "panel", "extmenu", "shortcuts"},
                                  true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(Setup, WithoutALocalDataFolderSetupFailsAfterMakingTheWindow) {
  ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv no_home("HOME", nullptr);
  host::AppBuilder builder = host::new_app_builder();
  host::set_setup_callback(builder, app::setup_app);
  auto ran = host::run_app(std::move(builder), app_context());
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error_text(), base::app_local_data_dir().error_text());
  EXPECT_TRUE(backend->window("main"));
  EXPECT_FALSE(backend->view("toolbar"));
}

}  // namespace
}  // namespace apptest
