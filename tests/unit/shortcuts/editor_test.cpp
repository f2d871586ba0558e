// The shortcut editor's commands: opening with the hotkeys off, saving a record, closing.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "fake_app.h"
#include "print_keys.h"
#include "scoped_env.h"
#include "shortcuts/editor.h"
#include "shortcuts/keys_file.h"
#include "shortcuts/registration.h"
#include "temp_folder.h"

namespace shortcuts {
namespace {

namespace fs = std::filesystem;
using base::Json;

// ---------------------------------------------------------------------------------------------
// Opening.

struct ShowShortcuts : FakeApp {
  // The editor's left edge after an opening.
  std::optional<std::string> placed_at() {
    // Returns the arguments of the editor's first position call, written as "x,y", or nullopt if
    // there was none.
    for (const Op& op : backend->ops_of({"set_view_position"}))
      if (op.label == "shortcuts") return op.args;
    return std::nullopt;
  }
};

// The editor's x is (logical width - 440) / 2, clamped at 0, and its y is always 68. For example,
// 1600 physical at scale 2.0 is 800 logical, giving (800-440)/2 = 180, and 801 gives 180.5.
// Without the inner size the result matches a 1280-wide window; without the scale factor, a scale
// of 1.
TEST_F(ShowShortcuts, CentresTheEditorInTheWindowsLogicalWidth) {
  struct Case {
    uint32_t width;  // physical
    double scale;
    // Names the backend query that fails once for this row, or is null when none fails.
    const char* unreadable;  // the query that fails, if any
    const char* at;
  };
  const Case table[] = {
      {1280, 1.0, nullptr, "420,68"},
      {800, 1.0, nullptr, "180,68"},
      {801, 1.0, nullptr, "180.5,68"},
      {440, 1.0, nullptr, "0,68"},
      {439, 1.0, nullptr, "0,68"},
      {100, 1.0, nullptr, "0,68"},
      {1600, 2.0, nullptr, "180,68"},
      {1000, 1.25, nullptr, "180,68"},
      {800, 1.0, "window_inner_size", "420,68"},
      {1600, 2.0, "window_scale_factor", "580,68"},
  };
  for (const Case& c : table) {
    const std::string what =
        std::to_string(c.width) + "@" + std::to_string(c.scale) + (c.unreadable ? c.unreadable : "");
    backend->set_window_inner_size("main", {c.width, 700});
    backend->set_window_scale("main", c.scale);
    if (c.unreadable) backend->fail_next(c.unreadable, "no answer");
    // Clearing the calls keeps an earlier row's position out of placed_at.
    backend->take_ops();
    ASSERT_TRUE(show_shortcuts(app, {})) << what;
    EXPECT_EQ(placed_at(), c.at) << what;
    const auto view = backend->view("shortcuts");
    // The size stays fixed whatever the window's size or scale.
    EXPECT_EQ(view->size.width, kEditorWidth) << what;
    EXPECT_EQ(view->size.height, kEditorHeight) << what;
  }
}

TEST_F(ShowShortcuts, TurnsTheHotkeysOffThenRendersPlacesShowsAndFocuses) {
  cache_keys(Keys{"Alt+1", "", "Ctrl+F2"});
  // Setting the flag lets the test check that opening the editor clears it.
  shortcuts_registered = true;
  register_shortcuts(app);
  backend->take_ops();
  // The colours mix every JSON type. Only the string values reach the render call, with their keys
  // in sorted order; numbers, null, booleans, arrays and objects are dropped.
  const std::map<std::string, Json> colors{{"scheme", "light"},
                                           {"bg", "#ffffff"},
                                           {"accent", "#0a7"},
                                           {"border", 1},
                                           {"hover", nullptr},
                                           {"text", true},
                                           {"muted", Json::array({"#000"})},
                                           {"field", Json::object({{"a", "b"}})},
                                           {"extra", ""}};

  ASSERT_TRUE(show_shortcuts(app, colors));

  EXPECT_TRUE(shortcut_editor_open.load());
  EXPECT_FALSE(shortcuts_registered.load());
  EXPECT_TRUE(backend->registered_hotkeys().empty());
  EXPECT_TRUE(bindings().empty());
  // The render call gets the record in force, then the default record, then the string colours.
  const std::string render = R"(obRender({"activate":"Alt+1","analyze":"","visibility":"Ctrl+F2"}, )"
                             R"({"activate":"Ctrl+Shift+X","analyze":"Ctrl+Shift+Z","visibility":""}, )"
                             R"({"accent":"#0a7","bg":"#ffffff","extra":"","scheme":"light"}))";
  // The hotkeys go off before anything is drawn. The scale is read before the inner size, and the
  // editor is placed, sized, shown and only then focused.
  EXPECT_EQ(backend->ops(), (std::vector<Op>{{"unregister_all_hotkeys", "", "", ""},
                                             {"eval_in_view", "shortcuts", render, ""},
                                             {"window_scale_factor", "main", "", ""},
                                             {"window_inner_size", "main", "", ""},
                                             {"set_view_position", "shortcuts", "420,68", ""},
                                             {"set_view_size", "shortcuts", "440,360", ""},
                                             {"show_view", "shortcuts", "", ""},
                                             {"focus_view", "shortcuts", "", ""}}));
}

TEST_F(ShowShortcuts, ColoursWithoutTextValuesRenderAnEmptyObject) {
  // Neither value is a string, so the colours argument renders as {}.
  ASSERT_TRUE(show_shortcuts(app, {{"bg", 1}, {"scheme", nullptr}}));
  const auto evals = backend->ops_of({"eval_in_view"});
  ASSERT_EQ(evals.size(), 1u);
  EXPECT_TRUE(evals[0].args.ends_with(", {})")) << evals[0].args;
}

TEST_F(ShowShortcuts, WithoutItsViewOrWindowNothingChanges) {
  // A missing editor view or main window is found before any step runs: no call is made, the
  // editor flag stays false and the hotkeys stay registered.
  const std::pair<const char*, const char*> table[] = {{"shortcuts", "shortcut editor missing"},
                                                       {"main", "main window missing"}};
  for (const auto& [gone, text] : table) {
    // Each round starts from the start state and puts back what the previous round removed.
    reset_shortcut_state();
    backend->add_window("main", {1280, 860}, 1.0, true);
    backend->add_view("shortcuts");
    register_shortcuts(app);
    shortcuts_registered = true;
    if (std::string(gone) == "main")
      backend->remove_window("main");
    else
      backend->remove_view("shortcuts");
    backend->take_ops();

    auto shown = show_shortcuts(app, {});
    ASSERT_FALSE(shown.ok()) << gone;
    EXPECT_EQ(shown.error_text(), text);
    EXPECT_FALSE(shortcut_editor_open.load()) << gone;
    EXPECT_TRUE(shortcuts_registered.load()) << gone;
    // All seven hotkey registrations are still in place.
    EXPECT_EQ(backend->registered_hotkeys().size(), 7u) << gone;
    EXPECT_TRUE(backend->ops().empty()) << gone;
  }
}

TEST_F(ShowShortcuts, AFailingStepEndsTheCommandWithItsTextAndKeepsTheHotkeysOff) {
  const char* const steps[] = {"eval_in_view", "set_view_position", "set_view_size", "show_view", "focus_view"};
  // Each round makes a different step of the opening fail.
  for (const char* step : steps) {
    reset_shortcut_state();
    shortcuts_registered = true;
    register_shortcuts(app);
    // fail_next affects only the next call of that kind, so the earlier steps still succeed.
    backend->fail_next(step, std::string(step) + " refused");
    backend->take_ops();

    auto shown = show_shortcuts(app, {});
    ASSERT_FALSE(shown.ok()) << step;
    EXPECT_EQ(shown.error_text(), std::string(step) + " refused");
    // The failing step is the last call made, so no later step runs after a failure.
    EXPECT_EQ(backend->ops().back().kind, step);
    // Only closing the editor brings the hotkeys back.
    EXPECT_TRUE(shortcut_editor_open.load()) << step;
    EXPECT_FALSE(shortcuts_registered.load()) << step;
    EXPECT_TRUE(backend->registered_hotkeys().empty()) << step;
  }
}

// ---------------------------------------------------------------------------------------------
// Saving.

struct SaveShortcuts : FakeApp {
  void SetUp() override {
    FakeApp::SetUp();
    // Each test starts from kBefore in the cache, which a refused save must leave untouched.
    cache_keys(kBefore);
  }

  // The data folder under XDG_DATA_HOME where the shortcut file is stored.
  fs::path folder() const { return dir / "app.obrinthal.desktop"; }
  fs::path file() const { return folder() / "shortcuts.json"; }

  // After a refused save: the cache, the file, the panel and the log are as they were.
  void expect_nothing_changed(const std::vector<std::string>& log) {
    EXPECT_EQ(current_keys(), kBefore);
    EXPECT_TRUE(backend->ops().empty());
    EXPECT_EQ(log, std::vector<std::string>{});
  }

  const Keys kBefore{"Alt+1", "", "Ctrl+F2"};
  obtest::TempFolder temp{"ob-editor"};
  const fs::path dir = temp.path();
  // Points the data folder at the temporary folder, which is removed when the test ends.
  obtest::ScopedEnv xdg{"XDG_DATA_HOME", dir.c_str()};
  obtest::ScopedEnv home{"HOME", std::getenv("HOME")};  // put back after a test takes it away
};

TEST_F(SaveShortcuts, StoresTheNormalisedRecordAndMakesItTheRecordInForce) {
  LogCapture log;
  // Surrounding spaces, lower case and modifiers in reverse order are all accepted. The modifiers
  // come out as Ctrl before Shift, with each part capitalised.
  auto saved = save_shortcuts(app, Keys{" shift + ctrl + q ", "alt+f4", ""});
  ASSERT_TRUE(saved.ok()) << saved.error_text();

  const Keys stored{"Ctrl+Shift+Q", "Alt+F4", ""};
  EXPECT_EQ(*saved, stored);
  // The file holds JSON indented by two spaces, with no trailing newline, and is read under the
  // same size cap the loader uses.
  EXPECT_EQ(*base::read_file(file(), kMaxKeysFileBytes),
            "{\n  \"activate\": \"Ctrl+Shift+Q\",\n  \"analyze\": \"Alt+F4\",\n  \"visibility\": \"\"\n}");
  EXPECT_EQ(current_keys(), stored);
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{
                R"(shortcuts saved: Keys { activate: "Ctrl+Shift+Q", analyze: "Alt+F4", visibility: "" })"}));
  // The panel's page sees the new keys at once; the hotkeys wait for the editor to close.
  EXPECT_EQ(
      backend->ops(),
      (std::vector<Op>{{"eval_in_view", "panel",
                        R"(window.__obDesktopKeys = {"activate":"Ctrl+Shift+Q","analyze":"Alt+F4","visibility":""};)"
                        R"( window.dispatchEvent(new Event("focus"));)",
                        ""}}));
  // The file was put in place whole: nothing else was left in its folder.
  std::vector<std::string> entries;
  // A listing holding only the file shows that no temporary file was left in the folder.
  for (const auto& e : fs::directory_iterator(folder())) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"shortcuts.json"});
}

TEST_F(SaveShortcuts, ARecordTheValidatorRefusesIsNotStored) {
  ASSERT_TRUE(base::create_dir_all(folder()));
  // Content written beforehand must survive a record the validator refuses.
  ASSERT_TRUE(base::write_file(file(), "previous"));
  LogCapture log;
  auto saved = save_shortcuts(app, Keys{"ctrl+r", "", ""});
  ASSERT_FALSE(saved.ok());
  // Ctrl+R is reserved for the browser. The message carries the field's label and the key in its
  // normalised form.
  EXPECT_EQ(saved.error_text(), "Open Obrinthal: Ctrl+R is a browser shortcut.");
  EXPECT_EQ(*base::read_file(file(), kMaxKeysFileBytes), "previous");
  expect_nothing_changed(log.messages());
}

// A file where the data folder should be: no save can succeed, whoever runs the test (a folder in
// the shortcut file's own place would be moved aside, and the save would succeed).
TEST_F(SaveShortcuts, AFileThatCannotBeWrittenGivesTheSystemsText) {
  // A plain file at the folder's path makes the folder's creation fail with the system's error
  // text.
  ASSERT_TRUE(base::write_file(folder(), "in the way"));
  LogCapture log;
  auto saved = save_shortcuts(app, Keys{"Ctrl+Q", "", ""});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error_text(), "cannot create " + folder().string() + ": Not a directory");
  // The file in the way is left as it was.
  EXPECT_EQ(*base::read_file(folder(), 100), "in the way");
  expect_nothing_changed(log.messages());
}

TEST_F(SaveShortcuts, WithoutADataFolderNothingIsStored) {
  // With both variables unset, no data folder can be found; the ScopedEnv members restore them
  // after the test.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  LogCapture log;
  auto saved = save_shortcuts(app, Keys{"Ctrl+Q", "", ""});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error_text(), "no data folder");
  expect_nothing_changed(log.messages());
}

// ---------------------------------------------------------------------------------------------
// Closing.

TEST_F(FakeApp, CloseShortcutsClearsTheEditorFlagWhateverHappensNext) {
  // Each case gives a setup step and the error text expected from closing, or nullopt when closing
  // should succeed.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::optional<std::string> error;
  };
  const Case table[] = {
      {"hidden", [] {}, std::nullopt},
      {"view missing", [&] { backend->remove_view("shortcuts"); }, "shortcut editor missing"},
      {"hide refused", [&] { backend->fail_next("hide_view", "cannot hide"); }, "cannot hide"},
  };
  for (const Case& c : table) {
    // The view is added back each round, since the second case removes it.
    backend->add_view("shortcuts");
    shortcut_editor_open = true;
    c.arrange();
    auto closed = close_shortcuts(app);
    EXPECT_FALSE(shortcut_editor_open.load()) << c.what;
    // Success is turned into nullopt so that success and each error text compare in one
    // expression.
    EXPECT_EQ(closed.ok() ? std::nullopt : std::optional(closed.error_text()), c.error) << c.what;
    if (!c.error) {
      // Visibility is checked only on success, since in the failing cases the view may be gone or
      // left visible.
      EXPECT_FALSE(backend->view("shortcuts")->visible) << c.what;
    }
  }
}

}  // namespace
}  // namespace shortcuts
