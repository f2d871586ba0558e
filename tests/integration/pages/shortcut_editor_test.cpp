// The shortcut editor page: recording a combination, the hint for keys that cannot be one, and
// the buttons that reset, cancel and save.

#include <cstdint>
#include <string>
#include <vector>

#include "host/hotkey.h"
#include "host/hotkeys/key_codes.h"
#include "page_fixture.h"
#include "shortcuts/validate.h"

namespace pagetest {
namespace {

const Json kCurrent = {{"activate", "Ctrl+Shift+O"}, {"analyze", "Alt+A"}, {"visibility", ""}};
const Json kDefaults = {{"activate", "Ctrl+Shift+O"}, {"analyze", "Ctrl+Shift+A"}, {"visibility", "Ctrl+Shift+H"}};

class ShortcutEditorTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    open("shortcuts", "shortcuts.html", {420, 68}, {440, 360});
    render();
  }
  void render() {
    ASSERT_TRUE(
        run_js("shortcuts", "obRender(" + kCurrent.dump() + ", " + kDefaults.dump() + ", {scheme: 'dark'})").ok);
  }
  std::string button(const std::string& name) { return "document.querySelector('.key[data-name=\"" + name + "\"]')"; }
  void start_recording(const std::string& name) {
    ASSERT_TRUE(run_js("shortcuts", button(name) + ".click()").ok);
    ASSERT_EQ(text("shortcuts", button(name) + ".textContent"), "Press keys…");
  }
  std::string shown_text(const std::string& name) { return text("shortcuts", button(name) + ".textContent"); }
  std::string status() { return text("shortcuts", "document.getElementById('msg').textContent"); }
  Json edited() { return js("shortcuts", "keys"); }
};

TEST_F(ShortcutEditorTest, TheButtonsShowTheCurrentRecord) {
  EXPECT_EQ(shown_text("activate"), "Ctrl+Shift+O");
  EXPECT_EQ(shown_text("analyze"), "Alt+A");
  EXPECT_EQ(shown_text("visibility"), "Not assigned");
  EXPECT_EQ(js("shortcuts", button("visibility") + ".classList.contains('empty')"), true);
  EXPECT_EQ(js("shortcuts", button("activate") + ".classList.contains('empty')"), false);
}

TEST_F(ShortcutEditorTest, RecordingTakesThePhysicalKeyWithItsModifiers) {
  struct Case {
    std::string key, code, modifiers, expected;
  };
  const std::vector<Case> cases = {
      {"q", "KeyQ", "ctrlKey: true", "Ctrl+Q"},
      // A layout that types another letter on that key still records the physical key.
      {"a", "KeyQ", "altKey: true, shiftKey: true", "Alt+Shift+Q"},
      {"!", "Digit1", "ctrlKey: true, shiftKey: true", "Ctrl+Shift+1"},
      {"F5", "F5", "ctrlKey: true, altKey: true, metaKey: true", "Ctrl+Alt+F5"},
      {"F12", "F12", "altKey: true", "Alt+F12"},
      // Without a physical code the typed key counts.
      {"k", "", "ctrlKey: true", "Ctrl+K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    start_recording("visibility");
    EXPECT_TRUE(press("shortcuts", "window", c.key, c.code, c.modifiers));
    EXPECT_EQ(shown_text("visibility"), c.expected);
    EXPECT_EQ(edited()["visibility"], c.expected);
    EXPECT_EQ(js("shortcuts", "recording"), nullptr);
    EXPECT_EQ(status(), "");
  }
}

TEST_F(ShortcutEditorTest, KeysThatCannotBeAShortcutShowTheHintAndKeepRecording) {
  struct Case {
    std::string key, code, modifiers;
  };
  const std::vector<Case> cases = {
      {"x", "KeyX", ""},                // a bare letter
      {"X", "KeyX", "shiftKey: true"},  // Shift alone is not enough
      {"x", "KeyX", "metaKey: true"},   // nor is the Windows key
      {"-", "Minus", "ctrlKey: true"},  // not a letter, digit or function key
      {"F13", "F13", "ctrlKey: true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code + " " + c.modifiers);
    start_recording("analyze");
    EXPECT_TRUE(press("shortcuts", "window", c.key, c.code, c.modifiers));
    EXPECT_EQ(status(), "Use Ctrl or Alt with a letter, a digit or F1–F12.");
    EXPECT_EQ(shown_text("analyze"), "Press keys…");
    EXPECT_EQ(edited()["analyze"], "Alt+A");
    // A modifier pressed on its way to a combination changes nothing.
    EXPECT_TRUE(press("shortcuts", "window", "Control", "ControlLeft", "ctrlKey: true"));
    EXPECT_EQ(shown_text("analyze"), "Press keys…");
    ASSERT_TRUE(run_js("shortcuts", button("analyze") + ".click()").ok);  // stop
  }
  EXPECT_EQ(count("close_shortcuts"), 0);
}

TEST_F(ShortcutEditorTest, EscapeStopsRecordingThenClosesAndBackspaceClears) {
  start_recording("activate");
  EXPECT_TRUE(press("shortcuts", "window", "Escape", "Escape"));
  EXPECT_EQ(shown_text("activate"), "Ctrl+Shift+O");
  EXPECT_EQ(count("close_shortcuts"), 0);

  start_recording("activate");
  EXPECT_TRUE(press("shortcuts", "window", "Backspace", "Backspace"));
  EXPECT_EQ(shown_text("activate"), "Not assigned");
  EXPECT_EQ(edited()["activate"], "");
  start_recording("analyze");
  EXPECT_TRUE(press("shortcuts", "window", "Delete", "Delete"));
  EXPECT_EQ(edited()["analyze"], "");

  // Not recording: Escape closes the editor, other keys are left to the page.
  EXPECT_FALSE(press("shortcuts", "window", "a", "KeyA", "ctrlKey: true"));
  EXPECT_FALSE(press("shortcuts", "window", "Escape", "Escape"));
  EXPECT_TRUE(wait_count("close_shortcuts", 1));
  EXPECT_EQ(count("save_shortcuts"), 0);
}

TEST_F(ShortcutEditorTest, ResetThenCancelStoresNothing) {
  ASSERT_TRUE(run_js("shortcuts", "document.getElementById('reset').click()").ok);
  EXPECT_EQ(edited(), kDefaults);
  EXPECT_EQ(shown_text("analyze"), "Ctrl+Shift+A");
  EXPECT_EQ(shown_text("visibility"), "Ctrl+Shift+H");
  ASSERT_TRUE(run_js("shortcuts", "document.getElementById('cancel').click()").ok);
  ASSERT_TRUE(wait_count("close_shortcuts", 1));
  // A save that the cancel set off would come before this later close.
  click_later("shortcuts", "document.getElementById('close')");
  ASSERT_TRUE(wait_count("close_shortcuts", 2));
  EXPECT_EQ(commands(), (std::vector<std::string>{"close_shortcuts", "close_shortcuts"}));

  // The next opening shows the stored record again.
  render();
  EXPECT_EQ(edited(), kCurrent);
  EXPECT_EQ(shown_text("analyze"), "Alt+A");
}

TEST_F(ShortcutEditorTest, SaveSendsTheEditedRecordAndShowsTheOutcome) {
  refuse("save_shortcuts", "Ctrl+Q is used twice");
  start_recording("visibility");
  press("shortcuts", "window", "q", "KeyQ", "ctrlKey: true");
  ASSERT_TRUE(run_js("shortcuts", "document.getElementById('save').click()").ok);
  ASSERT_TRUE(wait_count("save_shortcuts", 1));
  EXPECT_EQ(calls("save_shortcuts")[0].args,
            Json({{"keys", {{"activate", "Ctrl+Shift+O"}, {"analyze", "Alt+A"}, {"visibility", "Ctrl+Q"}}}}));
  ASSERT_TRUE(wait_js("shortcuts", "document.getElementById('msg').textContent !== ''"));
  EXPECT_EQ(status(), "Ctrl+Q is used twice");
  EXPECT_EQ(js("shortcuts", "document.getElementById('msg').classList.contains('ok')"), false);
  EXPECT_EQ(shown_text("visibility"), "Ctrl+Q");

  // The second save is clicked later than a close after a saved record would come, so a close the
  // refusal set off would stand between the two saves.
  const Json stored = {{"activate", "Ctrl+Shift+O"}, {"analyze", "Alt+A"}, {"visibility", "Ctrl+Q"}};
  answer("save_shortcuts", stored);
  click_later("shortcuts", "document.getElementById('save')");
  ASSERT_TRUE(wait_js("shortcuts", "document.getElementById('msg').textContent === 'Saved.'"));
  EXPECT_EQ(js("shortcuts", "document.getElementById('msg').classList.contains('ok')"), true);
  EXPECT_TRUE(wait_count("close_shortcuts", 1));
  EXPECT_EQ(commands(), (std::vector<std::string>{"save_shortcuts", "save_shortcuts", "close_shortcuts"}));
  EXPECT_EQ(calls("close_shortcuts")[0].view, "shortcuts");
}

// The editor's page records a combination by its own copy of the rule by which the program reads and
// names shortcuts. For every physical key the program knows, with every set of Ctrl, Alt and Shift,
// the page records exactly the text by which the program names that combination when the program
// takes that text as a shortcut, and nothing otherwise; what it records reads back as the same key.
TEST_F(ShortcutEditorTest, RecordsTheProgramsTextForEveryKeyTheProgramTakes) {
  const uint32_t modifier_sets[] = {0,
                                    host::kShift,
                                    host::kCtrl,
                                    host::kAlt,
                                    host::kCtrl | host::kShift,
                                    host::kAlt | host::kShift,
                                    host::kCtrl | host::kAlt,
                                    host::kCtrl | host::kAlt | host::kShift};
  std::vector<host::Hotkey> combinations;
  Json events = Json::array();
  for (uint32_t key_code = 1; const auto code = host::hotkeys::code_name_of(key_code); ++key_code) {
    for (const uint32_t modifiers : modifier_sets) {
      host::Hotkey hotkey;
      hotkey.modifiers = modifiers;
      hotkey.key_code = key_code;
      combinations.push_back(hotkey);
      events.push_back({{"code", std::string(*code)},
                        {"ctrlKey", (modifiers & host::kCtrl) != 0},
                        {"altKey", (modifiers & host::kAlt) != 0},
                        {"shiftKey", (modifiers & host::kShift) != 0}});
    }
  }
  // Each key-down goes to the page while it records; it answers the text it recorded, or null
  // when it refused the combination and went on recording.
  const Json recorded = js("shortcuts",
                           "(function (events) {"
                           "  const button = " +
                               button("visibility") +
                               ";"
                               "  const out = events.map((e) => {"
                               "    if (!recording) button.click();"
                               "    window.dispatchEvent(new KeyboardEvent('keydown', Object.assign("
                               "        {key: 'Unidentified', bubbles: true, cancelable: true}, e)));"
                               "    return recording ? null : keys.visibility;"
                               "  });"
                               "  if (recording) button.click();"
                               "  return out;"
                               "})(" +
                               events.dump() + ")");
  ASSERT_TRUE(recorded.is_array());
  ASSERT_EQ(recorded.size(), combinations.size());
  int taken = 0;
  for (std::size_t i = 0; i < combinations.size(); ++i) {
    const std::string named = host::hotkey_text(combinations[i]);
    SCOPED_TRACE(named);
    const auto canonical = shortcuts::canonical_shortcut_text(named);
    if (!canonical) {
      EXPECT_EQ(recorded[i], nullptr);
      continue;
    }
    ++taken;
    EXPECT_EQ(*canonical, named);
    EXPECT_EQ(recorded[i], named);
    const auto read = host::parse_hotkey_text(named);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, combinations[i]);
  }
  EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace pagetest
