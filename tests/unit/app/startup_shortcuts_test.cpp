// The shortcuts inside the whole application: start-up on the fake host gives the panel its keys,
// starts the focus watcher and plugs in the hotkey handler; the editor's commands go through the
// dispatcher with the real grants.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "app/startup.h"
#include "base/files.h"
#include "fake_app.h"
#include "scoped_env.h"
#include "shell/ext_mode.h"
#include "shortcuts/actions.h"
#include "shortcuts/editor.h"
#include "shortcuts/keys_file.h"
#include "shortcuts/registration.h"
#include "temp_folder.h"

namespace shortcuts {
namespace {

namespace fs = std::filesystem;
using base::Json;

// The keys written to the file before each start-up, in the order activate, analyze, visibility,
// as the save test's answer shows; the expected texts below repeat them, so a change here must be
// carried into those.
const Keys kFileKeys{"Ctrl+Q", "Ctrl+Shift+Z", "Alt+V"};

// Members are built in order, so XDG_DATA_HOME already points into the temporary folder before
// SetUp runs, and destroyed in reverse, so the variable is restored before the folder goes.
struct Started : ::testing::Test {
  FakeClock clock;
  std::shared_ptr<host::fake::FakeRuntime> runtime = std::make_shared<host::fake::FakeRuntime>();
  std::shared_ptr<FakeBackend> backend;
  obtest::TempFolder temp{"ob-wiring"};
  const fs::path dir = temp.path();
  obtest::ScopedEnv xdg{"XDG_DATA_HOME", dir.c_str()};

  // The clock is installed before app_main so the background threads sleep in it, and the keys
  // file is written first so that start-up reads kFileKeys rather than defaults.
  void SetUp() override {
    clock.install();
    // Clears shortcut state that an earlier test in the same process left behind.
    reset_shortcut_state();
    ASSERT_TRUE(base::create_dir_all(folder()));
    ASSERT_TRUE(base::write_file(file(), keys_file_text(kFileKeys)));

    host::install_runtime(runtime);
    ASSERT_EQ(app::app_main(), 0);
    // The runtime makes its backend during app_main, so it is only fetched afterwards.
    backend = runtime->backend();
    // The focus watcher, the display-mode watcher and the update check (after its first check)
    // sleep in this test's clock, and with it they end up parked.
    ASSERT_TRUE(clock.wait_for_sleepers(3));
  }
  // Stops the parked background threads before the fixture's members are torn down.
  void TearDown() override { backend->shutdown(); }

  // The same folder that base::app_local_data_dir yields under the XDG_DATA_HOME set above.
  fs::path folder() const { return dir / "app.obrinthal.desktop"; }
  fs::path file() const { return folder() / "shortcuts.json"; }
};

TEST_F(Started, ThePanelStartsWithTheStoredKeysAndGetsThemAfterEveryLoad) {
  const auto panel = backend->view("panel");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->builder.init_scripts,
            std::vector<std::string>{keys_script(kFileKeys) + "\n" + shell::panel_shim_script()});
  EXPECT_EQ(current_keys(), kFileKeys);

  backend->take_ops();
  // Changes only the cached keys, not the file, so the reload below proves the panel is sent the
  // cache.
  cache_keys(Keys{"Alt+1", "", ""});
  // A load that has only started sends nothing; the keys go once it finishes, followed by a focus
  // event.
  backend->fire_page_load("panel", *panel->url, host::PageLoadPhase::Started);
  EXPECT_TRUE(backend->ops().empty());
  backend->fire_page_load("panel", *panel->url, host::PageLoadPhase::Finished);
  EXPECT_EQ(
      backend->ops(),
      (std::vector<Op>{{"eval_in_view", "panel",
                        keys_script(Keys{"Alt+1", "", ""}) + " window.dispatchEvent(new Event(\"focus\"));", ""}}));
}

TEST_F(Started, TheHotkeyPlugInComesAfterTheUpdaterWithNoShortcutsOfItsOwn) {
  const auto& plugins = runtime->plugins();
  // Exactly two plug-ins, the updater first; the hotkey plug-in has a handler but no shortcuts,
  // since the focus watcher registers them later.
  ASSERT_EQ(plugins.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<host::UpdaterPlugin>(plugins[0]));
  const auto* hotkeys = std::get_if<host::HotkeyPlugin>(&plugins[1]);
  ASSERT_NE(hotkeys, nullptr);
  EXPECT_TRUE(hotkeys->shortcuts.empty());
  EXPECT_TRUE(hotkeys->handler);
}

TEST_F(Started, TheWatcherRegistersOnFocusAndAPressRunsItsAction) {
  // Nothing is registered at start; the first look comes one interval later.
  EXPECT_TRUE(backend->registered_hotkeys().empty());
  // Focusing the window is not enough on its own; the watcher only looks after one
  // kFocusPollInterval on the fake clock.
  backend->set_window_focused("main", true);
  clock.advance(kFocusPollInterval);
  ASSERT_TRUE(backend->pump_until([&] { return backend->registered_hotkeys().size() == 8; }));

  backend->take_ops();
  // Alt+KeyV matches the file's visibility key Alt+V, whose action evaluates the visibility script
  // in the panel.
  ASSERT_TRUE(backend->press_hotkey("Alt+KeyV", host::HotkeyState::Pressed));
  ASSERT_TRUE(backend->pump_until([&] { return !backend->ops_of({"eval_in_view"}).empty(); }));
  EXPECT_EQ(backend->ops_of({"eval_in_view"}),
            (std::vector<Op>{{"eval_in_view", "panel", std::string(kVisibilityScript), ""}}));
}

// ---------------------------------------------------------------------------------------------
// The editor's commands through the dispatcher.

TEST_F(Started, TheEditorOpensSavesAndClosesThroughPageCommands) {
  // A colors map with values of mixed types is read; the command answers null and shows the editor
  // view.
  auto shown = backend->invoke("toolbar", "show_shortcuts", {{"colors", {{"bg", "#111"}, {"n", 1}}}});
  ASSERT_TRUE(shown->answered());
  EXPECT_TRUE(shown->answer().ok) << shown->answer().error;
  EXPECT_EQ(shown->answer().value, Json());
  EXPECT_TRUE(shortcut_editor_open.load());
  EXPECT_TRUE(backend->view("shortcuts")->visible);

  // A one-element array of lowercase keys is written back in its normalized form, and both the
  // answer and the file hold the stored result.
  auto saved = backend->invoke("shortcuts", "save_shortcuts", {{"keys", Json::array({"alt+shift+k"})}});
  ASSERT_TRUE(saved->answered());
  ASSERT_TRUE(saved->answer().ok) << saved->answer().error;
  EXPECT_EQ(saved->answer().value,
            (Json{{"activate", "Alt+Shift+K"}, {"analyze", "Ctrl+Shift+Z"}, {"visibility", ""}}));
  EXPECT_EQ(*base::read_file(file(), kMaxKeysFileBytes), keys_file_text(Keys{"Alt+Shift+K", "Ctrl+Shift+Z", ""}));

  auto closed = backend->invoke("shortcuts", "close_shortcuts");
  ASSERT_TRUE(closed->answered());
  EXPECT_TRUE(closed->answer().ok) << closed->answer().error;
  EXPECT_EQ(closed->answer().value, Json());
  EXPECT_FALSE(shortcut_editor_open.load());
  EXPECT_FALSE(backend->view("shortcuts")->visible);
}

TEST_F(Started, AnUnreadableArgumentRejectsTheCallBeforeTheBodyRuns) {
  // Asks the host's own reader for its error on a page-less call, so the expected texts follow the
  // host's wording rather than copies of it.
  auto text_of = [&](const char* command, Json args, auto reader) {
    const host::Call call{command, std::move(args), "toolbar", backend->app(), nullptr};
    return reader(call).error_text();
  };
  auto colors = [](const host::Call& c) { return host::command_arg_map(c, "show_shortcuts", "colors"); };
  auto keys_value = [](const host::Call& c) { return host::command_arg_value(c, "save_shortcuts", "keys"); };
  // The prefix the host puts on a keys value that cannot be read into the keys struct.
  const std::string keys_type = "invalid args `keys` for command `save_shortcuts`: ";
  struct Case {
    const char* view;
    const char* command;
    Json args;
    std::string error;
  };
  const Case table[] = {
      {"toolbar", "show_shortcuts", {{"colors", "dark"}}, text_of("show_shortcuts", {{"colors", "dark"}}, colors)},
      {"toolbar", "show_shortcuts", Json::object(), text_of("show_shortcuts", Json::object(), colors)},
      {"shortcuts", "save_shortcuts", Json::object(), text_of("save_shortcuts", Json::object(), keys_value)},
      {"shortcuts",
       "save_shortcuts",
       {{"keys", "Ctrl+A"}},
       keys_type + "invalid type: string \"Ctrl+A\", expected struct Keys"},
      {"shortcuts",
       "save_shortcuts",
       {{"keys", {{"analyze", 5}}}},
       keys_type + "invalid type: number 5, expected a string"},
      {"shortcuts",
       "save_shortcuts",
       {{"keys", Json::array({"a", "b", "c", "d"})}},
       keys_type + "invalid length 4, expected fewer elements in array"},
      // Read, but refused by the body: the validator's own text.
      {"shortcuts",
       "save_shortcuts",
       {{"keys", {{"activate", "ctrl+l"}}}},
       "Open Obrinthal: Ctrl+L is a browser shortcut."},
  };
  // Snapshot taken so that the end of the test can show no case, not even one the validator
  // refused, wrote the file.
  const std::string before = *base::read_file(file(), kMaxKeysFileBytes);
  for (const Case& c : table) {
    auto page = backend->invoke(c.view, c.command, c.args);
    ASSERT_TRUE(page->answered()) << c.command << " " << c.args;
    EXPECT_FALSE(page->answer().ok) << c.command << " " << c.args;
    EXPECT_EQ(page->answer().error, c.error) << c.command << " " << c.args;
    // Every case fails before the editor opens, including the show_shortcuts ones.
    EXPECT_FALSE(shortcut_editor_open.load()) << c.command << " " << c.args;
  }
  EXPECT_EQ(*base::read_file(file(), kMaxKeysFileBytes), before);
  // The keys in use stay those read at start-up.
  EXPECT_EQ(current_keys(), kFileKeys);
}

}  // namespace
}  // namespace shortcuts
