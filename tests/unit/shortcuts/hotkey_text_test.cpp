#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shortcuts/hotkey_text.h"

namespace shortcuts {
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
  EXPECT_EQ(hotkey->key_code, host::key_code_from_name(c.code));
  EXPECT_EQ(hotkey->code_name, c.code);
  EXPECT_EQ(hotkey_id(*hotkey), (c.modifiers << 16) | *host::key_code_from_name(c.code));
}

constexpr uint32_t kCtrl = host::kCtrl, kAlt = host::kAlt, kShift = host::kShift;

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
        TextCase{"Ctrl+X+Bogus", 0, ""}, TextCase{"", 0, ""},
        TextCase{"Ctrl+Shift", 0, ""}, TextCase{"Ctrl+\xC3\xA9", 0, ""}));

TEST(HotkeyId, TellsEveryCombinationApart) {
  const auto a = parse_hotkey_text("Ctrl+Shift+X");
  const auto b = parse_hotkey_text("Ctrl+X");
  const auto c = parse_hotkey_text("Ctrl+Shift+Z");
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(hotkey_id(*a), hotkey_id(*b));
  EXPECT_NE(hotkey_id(*a), hotkey_id(*c));
  EXPECT_EQ(hotkey_id(*a), hotkey_id(*parse_hotkey_text("Shift+Ctrl+X")));
}

}  // namespace
}  // namespace shortcuts
