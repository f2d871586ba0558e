/*
 * Checks the hotkey key-code table in both directions. key_code_from_name turns a physical-key
 * name into a small numeric code, code_name_of turns the code back into that name, and
 * xkb_key_name gives the XKB name of the same key. The tests go from names to codes through a
 * sample table, from codes to names by walking every code upward from 1, and through look-alike
 * names that must match nothing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/host.h"
#include "host/hotkeys/key_codes.h"

namespace host::hotkeys {
namespace {

struct Known {
  const char* code;
  const char* xkb;
};

TEST(KeyCodeFromName, KnownNamesNameTheirPhysicalKey) {
  const Known table[] = {
      {"KeyA", "AC01"},          {"KeyQ", "AD01"},        {"KeyX", "AB02"},       {"KeyZ", "AB01"},
      {"Digit0", "AE10"},        {"Digit1", "AE01"},      {"F1", "FK01"},         {"F5", "FK05"},
      {"F12", "FK12"},           {"ArrowLeft", "LEFT"},   {"ArrowRight", "RGHT"}, {"Escape", "ESC"},
      {"Space", "SPCE"},         {"Enter", "RTRN"},       {"Numpad0", "KP0"},     {"Backquote", "TLDE"},
      {"IntlBackslash", "LSGT"}, {"ContextMenu", "COMP"},
  };
  for (const Known& k : table) {
    const auto code = key_code_from_name(k.code);
    // The name goes to the failure message, so a missing entry says which name it was.
    ASSERT_TRUE(code.has_value()) << k.code;
    EXPECT_EQ(xkb_key_name(*code), k.xkb) << k.code;
    EXPECT_EQ(code_name_of(*code), k.code);
    // The code fits the eight bits a hotkey identifier gives it, and 0 is never a key.
    EXPECT_GT(*code, 0u);
    EXPECT_LT(*code, 255u);
  }
}

TEST(KeyCodeFromName, EveryCodeIsDistinctAndMapsBack) {
  std::set<std::string> xkb_names;
  uint32_t code = 1;
  // Codes run without a gap from 1, because the loop stops at the first code with no name and any
  // later code would go unchecked. Each code must map back to itself and have an XKB name that no
  // other code shares.
  for (; code_name_of(code); ++code) {
    EXPECT_EQ(key_code_from_name(*code_name_of(code)), code);
    EXPECT_TRUE(xkb_names.insert(std::string(*xkb_key_name(code))).second) << *xkb_key_name(code);
  }
  EXPECT_GT(code, 100u);
  EXPECT_FALSE(xkb_key_name(0).has_value());
  // The first code past the end has no XKB name either, just like code 0.
  EXPECT_FALSE(xkb_key_name(code).has_value());
}

TEST(KeyCodeFromName, UnknownNamesAndOtherCasesNameNoKey) {
  for (const char* name : {"",          "keya",       "KEYA",  "Keya",  "keyA", "Key",     "A",    "a",
                           "1",         "digit1",     "f5",    "F0",    "F01",  "F25",     "Left", "Right",
                           "arrowleft", "ArrowLeft ", " KeyA", "KeyAA", "Ctrl", "Control", "Esc",  "Spacebar"}) {
    // Matching is exact: case, surrounding spaces and spelling all count, and short or other forms
    // such as Esc, Left or F01 name nothing.
    EXPECT_FALSE(key_code_from_name(name).has_value()) << '"' << name << '"';
  }
}

}  // namespace
}  // namespace host::hotkeys
