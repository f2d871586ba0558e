#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/hotkey.h"
#include "host/hotkeys/key_codes.h"

namespace host {
namespace {

struct TextCase {
  std::string text;
  uint32_t modifiers;
  std::string code;  // empty: the text names no key
};

std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << '"' << c.text << '"'; }

class ParseHotkeyText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ParseHotkeyText, FindsModifiersAndTheLastKey) {
  const TextCase& c = GetParam();
  const auto hotkey = parse_hotkey_text(c.text);
  if (c.code.empty()) {
    EXPECT_FALSE(hotkey.has_value());
    return;
  }
  ASSERT_TRUE(hotkey.has_value());
  EXPECT_EQ(hotkey->modifiers, c.modifiers);
  EXPECT_EQ(hotkey->key_code, key_code_from_name(c.code));
  EXPECT_EQ(hotkey->code_name, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseHotkeyText,
    ::testing::Values(
        // The reserved browser keys and the canonical user keys.
        TextCase{"F5", 0, "F5"}, TextCase{"Ctrl+R", kCtrl, "KeyR"}, TextCase{"Alt+Left", kAlt, "ArrowLeft"},
        TextCase{"Alt+Right", kAlt, "ArrowRight"}, TextCase{"Ctrl+L", kCtrl, "KeyL"},
        TextCase{"Ctrl+Shift+X", kCtrl | kShift, "KeyX"}, TextCase{"Ctrl+Alt+Shift+F12", kCtrl | kAlt | kShift, "F12"},
        TextCase{"Alt+7", kAlt, "Digit7"}, TextCase{"Ctrl+0", kCtrl, "Digit0"},
        // Each key token replaces the key before it; modifiers only add.
        TextCase{"X+Y", 0, "KeyY"}, TextCase{"Ctrl+X+Ctrl+Shift", kCtrl | kShift, "KeyX"},
        // Modifier words are exact: "ctrl" is looked up as a key name, finds none, and X then names the key.
        TextCase{"ctrl+X", 0, "KeyX"},
        // Any other token is looked up as a code name itself.
        TextCase{"Ctrl+Space", kCtrl, "Space"}, TextCase{"Alt+ArrowUp", kAlt, "ArrowUp"},
        // Texts that end without a key.
        TextCase{"Ctrl+x", 0, ""}, TextCase{"Ctrl+X+", 0, ""}, TextCase{"Ctrl+F01", 0, ""},
        TextCase{"Ctrl+X+Bogus", 0, ""}, TextCase{"", 0, ""}, TextCase{"Ctrl+Shift", 0, ""},
        TextCase{"Ctrl+\xC3\xA9", 0, ""}));

TEST(HotkeyText, NamesTheCombinationAsTheUserWritesIt) {
  auto hk = [](uint32_t mods, const char* code) { return Hotkey{mods, *key_code_from_name(code), code}; };
  EXPECT_EQ(hotkey_text(hk(kCtrl | kShift, "KeyX")), "Ctrl+Shift+X");
  EXPECT_EQ(hotkey_text(hk(kAlt, "ArrowLeft")), "Alt+Left");
  EXPECT_EQ(hotkey_text(hk(kAlt, "ArrowRight")), "Alt+Right");
  EXPECT_EQ(hotkey_text(hk(0, "F5")), "F5");
  EXPECT_EQ(hotkey_text(hk(kCtrl | kAlt | kShift | kSuper, "Digit7")), "Ctrl+Alt+Shift+Super+7");
  EXPECT_EQ(hotkey_text(hk(kCtrl, "Escape")), "Ctrl+Escape");
}

// The two directions agree: every key of the table, under every modifier a text can carry, reads
// back from its own text as the same hotkey.
TEST(HotkeyText, ReadsBackAsTheSameHotkey) {
  const uint32_t modifier_sets[] = {0, kCtrl, kAlt, kShift, kCtrl | kShift, kCtrl | kAlt | kShift};
  for (uint32_t code = 1; hotkeys::code_name_of(code); ++code) {
    for (const uint32_t modifiers : modifier_sets) {
      const Hotkey hotkey{modifiers, code, std::string(*hotkeys::code_name_of(code))};
      const std::string text = hotkey_text(hotkey);
      const auto read = parse_hotkey_text(text);
      ASSERT_TRUE(read.has_value()) << text;
      EXPECT_EQ(*read, hotkey) << text;
      EXPECT_EQ(read->code_name, hotkey.code_name) << text;
    }
  }
}

}  // namespace
}  // namespace host
