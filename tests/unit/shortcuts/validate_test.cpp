/*
 * Drives validate_keys through table cases, where each Case pairs a three-field Keys record with
 * either the normalised record the call should return or the exact error text it should give. The
 * parameterised test also proves that the input record is left unchanged. The Accepted rows show
 * the normalisation: white space is trimmed, tokens are case-folded, repeated or empty tokens are
 * dropped, modifiers are put in the order Ctrl, Alt, Shift, and function-key numbers are read
 * without leading zeros. The fault rows show that a message is a field label followed by kForm, a
 * browser-shortcut text or a used-twice text.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "base/unicode.h"
#include "print_keys.h"
#include "shortcuts/keys.h"
#include "shortcuts/validate.h"

namespace shortcuts {
namespace {

// Shared tail of every form-fault message. It begins with the colon, so a row only prepends the
// field's label.
const std::string kForm = ": use Ctrl or Alt with a letter, a digit or F1\u2013F12.";

// One table row. The test branches on which alternative of expected is set: Keys means validation
// must succeed, and a string means it must fail with exactly that text.
struct Case {
  Keys input;
  std::variant<Keys, std::string> expected;  // the normalised record, or the message
};

class ValidateKeys : public ::testing::TestWithParam<Case> {};

TEST_P(ValidateKeys, NormalisesOrNamesTheFirstFault) {
  const Case& c = GetParam();
  // A copy taken before the call lets the next check prove that validate_keys does not modify its
  // argument.
  const Keys before = c.input;
  auto result = validate_keys(c.input);
  EXPECT_EQ(c.input, before);
  // get_if yields null when the row expects an error text, which sends control to the else branch.
  if (const Keys* want = std::get_if<Keys>(&c.expected)) {
    ASSERT_TRUE(result.ok()) << result.error_text();
    EXPECT_EQ(*result, *want);
  } else {
    // The streamed debug form is only printed when the result is unexpectedly ok, so it shows what
    // was wrongly accepted.
    ASSERT_FALSE(result.ok()) << debug_keys(*result);
    EXPECT_EQ(result.error_text(), std::get<std::string>(c.expected));
  }
}

// Builds a record whose first field holds text and whose other two fields are empty, the shape
// that most single-field rows need.
Keys activate(std::string text) { return Keys{std::move(text), "", ""}; }

// Whole-record rows show that empty and all-white-space fields both normalise to empty, so an
// unset field is not a fault. For example, " shift + ctrl + x " is trimmed and folded to Ctrl and
// Shift before the key, giving Ctrl+Shift+X, and Ctrl+Shift+Alt+1 is reordered to
// Ctrl+Alt+Shift+1.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ValidateKeys,
    ::testing::Values(
        Case{Keys{"Ctrl+Shift+X", "Ctrl+Shift+Z", ""}, Keys{"Ctrl+Shift+X", "Ctrl+Shift+Z", ""}},
        Case{Keys{"", "", ""}, Keys{"", "", ""}}, Case{Keys{"   ", "\t\n", "\u00A0\u2028\u3000"}, Keys{"", "", ""}},
        Case{activate(" shift + ctrl + x "), activate("Ctrl+Shift+X")},
        Case{activate("CONTROL+alt+q"), activate("Ctrl+Alt+Q")}, Case{activate("x+ctrl"), activate("Ctrl+X")},
        Case{activate("Ctrl+Ctrl+X"), activate("Ctrl+X")}, Case{activate("Ctrl++X"), activate("Ctrl+X")},
        Case{activate("+Ctrl+X+"), activate("Ctrl+X")},
        Case{activate("Ctrl+Shift+Alt+1"), activate("Ctrl+Alt+Shift+1")}, Case{activate("alt+f4"), activate("Alt+F4")},
        Case{activate("Ctrl+F5"), activate("Ctrl+F5")}, Case{activate("ctrl+f12"), activate("Ctrl+F12")},
        Case{activate("Ctrl+f"), activate("Ctrl+F")}, Case{activate("Ctrl+Shift+R"), activate("Ctrl+Shift+R")},
        Case{activate("cTrL+0"), activate("Ctrl+0")},
        // Leading zeros are read away, so every canonical function key is one that can be registered.
        Case{activate("Ctrl+F05"), activate("Ctrl+F5")}, Case{activate("Ctrl+f012"), activate("Ctrl+F12")},
        // Unicode white space around the text and around each token.
        Case{activate("\u00A0Ctrl\u2003+\u1680X\u3000"), activate("Ctrl+X")},
        Case{activate("\tCtrl+X\r\n\v\f\u0085"), activate("Ctrl+X")},
        Case{Keys{"Ctrl+A", "Alt+A", "Ctrl+Alt+A"}, Keys{"Ctrl+A", "Alt+A", "Ctrl+Alt+A"}}));

// Each row here expects the first field's label plus kForm. The rows cover Shift as the only
// modifier, no modifier, a modifier with no key, two keys, function numbers outside 1 to 12 even
// after leading zeros go, digit runs too long for any integer, named keys such as Space, unknown
// modifiers, separators only, and characters outside ASCII.
INSTANTIATE_TEST_SUITE_P(
    FormFaults, ValidateKeys,
    ::testing::Values(
        Case{activate("Shift+X"), "Open Obrinthal" + kForm}, Case{activate("X"), "Open Obrinthal" + kForm},
        Case{activate("Ctrl+Shift"), "Open Obrinthal" + kForm}, Case{activate("Ctrl+X+Y"), "Open Obrinthal" + kForm},
        Case{activate("Ctrl+F+5"), "Open Obrinthal" + kForm}, Case{activate("Ctrl+F13"), "Open Obrinthal" + kForm},
        Case{activate("Ctrl+F0"), "Open Obrinthal" + kForm}, Case{activate("Ctrl+F00"), "Open Obrinthal" + kForm},
        Case{activate("Ctrl+F-1"), "Open Obrinthal" + kForm},
        Case{activate("Ctrl+F99999999999999999999999999"), "Open Obrinthal" + kForm},
        Case{activate("Ctrl+F000000000000000000000000013"), "Open Obrinthal" + kForm},
        Case{activate("Ctrl+Space"), "Open Obrinthal" + kForm}, Case{activate("Cmd+X"), "Open Obrinthal" + kForm},
        Case{activate("Win+X"), "Open Obrinthal" + kForm}, Case{activate("+"), "Open Obrinthal" + kForm},
        Case{activate("+ + +"), "Open Obrinthal" + kForm}, Case{activate("Ctrl+\u00E9"), "Open Obrinthal" + kForm},
        Case{activate("Ctrl+\xFF"), "Open Obrinthal" + kForm},
        // A zero-width space is no white space, so it stays part of the token.
        Case{activate("Ctrl+X\u200B"), "Open Obrinthal" + kForm},
        // The reserved texts that lack Ctrl and Alt, or name no valid key, fail on their form.
        Case{Keys{"", "F5", ""}, "Analyze" + kForm}, Case{Keys{"", "", "Alt+Left"}, "Display mode" + kForm},
        Case{Keys{"", "", "Alt+Right"}, "Display mode" + kForm}));

// Reserved texts are reported in canonical spelling, so "ctrl+r" shows as Ctrl+R. Repetition is
// compared after normalisation, so "q+ALT+control" matches Ctrl+Alt+Q. Within one field the order
// is form, then reserved, then repetition of an earlier field. That is why Ctrl+R twice fails as a
// browser shortcut, and why Ctrl+A twice fails before the malformed third field is reached.
INSTANTIATE_TEST_SUITE_P(
    ReservedAndRepeated, ValidateKeys,
    ::testing::Values(Case{Keys{"", "ctrl+r", ""}, "Analyze: Ctrl+R is a browser shortcut."},
                      Case{Keys{"", "", "Ctrl+L"}, "Display mode: Ctrl+L is a browser shortcut."},
                      Case{Keys{"Ctrl+Q", "ctrl+q", ""}, "Ctrl+Q is used twice."},
                      Case{Keys{"Ctrl+Alt+Q", "", "q+ALT+control"}, "Ctrl+Alt+Q is used twice."},
                      // The first field that fails decides, and within it the first check that fails.
                      Case{Keys{"Shift+X", "Ctrl+R", ""}, "Open Obrinthal" + kForm},
                      Case{Keys{"Ctrl+R", "Ctrl+R", ""}, "Open Obrinthal: Ctrl+R is a browser shortcut."},
                      Case{Keys{"Ctrl+A", "Ctrl+A", "Shift+B"}, "Ctrl+A is used twice."},
                      Case{Keys{"Ctrl+A", "Alt+B", "Ctrl+B+C"}, "Display mode" + kForm}));

// Only whole white-space characters at either end are removed and inner ones are kept, so "a b"
// keeps its space. A leading zero-width space is not white space and stops the trimming at once.
TEST(TrimWhiteSpace, StopsAtTheFirstCharacterThatIsNotWhiteSpace) {
  EXPECT_EQ(base::trim_white_space("\u2029 a b \u205F"), "a b");
  EXPECT_EQ(base::trim_white_space("\u200Ba"), "\u200Ba");
  // A broken sequence at either end is no white space and is kept.
  EXPECT_EQ(base::trim_white_space("\xA0 a \xC2"), "\xA0 a \xC2");
  // The leading space goes, but the incomplete multi-byte sequence after it stays, because
  // trimming stops at the first thing that is not a complete white-space character.
  EXPECT_EQ(base::trim_white_space(" \xE3\x80"), "\xE3\x80");
}

}  // namespace
}  // namespace shortcuts
