// The one UTF-8 decoder of the code: the URL parser repairs with it, the shortcut file's reader and
// the download namer decode with it, so its edges are checked here once.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/unicode.h"

namespace {

// The edges of Unicode's table of well-formed byte sequences, each just inside and just outside.
TEST(Utf8, DecodesExactlyTheWellFormedSequences) {
  struct Case {
    std::string bytes;
    std::optional<uint32_t> code_point;  // nothing: no sequence starts at byte 0
  };
  const Case cases[] = {
      {"A", 0x41},
      {"\x7F", 0x7F},
      {"\xC2\x80", 0x80},
      {"\xDF\xBF", 0x7FF},
      {"\xC0\x80", std::nullopt},  // overlong
      {"\xC1\xBF", std::nullopt},  // overlong
      {"\xE0\xA0\x80", 0x800},
      {"\xE0\x9F\xBF", std::nullopt},  // overlong
      {"\xED\x9F\xBF", 0xD7FF},
      {"\xED\xA0\x80", std::nullopt},  // a surrogate
      {"\xEE\x80\x80", 0xE000},
      {"\xEF\xBF\xBF", 0xFFFF},
      {"\xF0\x90\x80\x80", 0x10000},
      {"\xF0\x8F\xBF\xBF", std::nullopt},  // overlong
      {"\xF4\x8F\xBF\xBF", 0x10FFFF},
      {"\xF4\x90\x80\x80", std::nullopt},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", std::nullopt},
      {"\x80", std::nullopt},      // a continuation byte alone
      {"\xE2\x82", std::nullopt},  // cut short
      {"\xE2\x82"
       "A",
       std::nullopt},  // interrupted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto decoded = base::decode_utf8_at(c.bytes, 0);
    ASSERT_EQ(decoded.has_value(), c.code_point.has_value());
    const std::size_t length = base::utf8_sequence_length(c.bytes, 0);
    EXPECT_EQ(base::is_valid_utf8(c.bytes), c.code_point.has_value() && length == c.bytes.size());
    if (!decoded) {
      EXPECT_EQ(length, 0u);
      continue;
    }
    EXPECT_EQ(decoded->code_point, *c.code_point);
    EXPECT_EQ(decoded->length, c.bytes.size());
    EXPECT_EQ(length, c.bytes.size());
    std::string encoded;
    base::append_utf8(encoded, static_cast<char32_t>(*c.code_point));
    EXPECT_EQ(encoded, c.bytes);
  }
}

// One U+FFFD for each maximal ill-formed subpart, as a conforming decoder reads the text.
TEST(Utf8, RepairReplacesEachMaximalIllFormedSubpartOnce) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string repaired;
  };
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      // Unicode's own example: a cut four-byte lead, a cut three-byte lead, a lone lead, strays.
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
      {"\xC0\xAF", r + r},                  // an overlong lead takes no continuation with it
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xE0\xA0", r},                      // cut at the end
      {"x\xFF\xFEy", "x" + r + r + "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(base::repair_utf8(c.text), c.repaired);
    EXPECT_EQ(base::is_valid_utf8(c.text), c.text == c.repaired);
  }
  std::size_t ill_formed = 0;
  EXPECT_EQ(base::utf8_sequence_length("\xF1\x80\x80"
                                       "A",
                                       0, &ill_formed),
            0u);
  EXPECT_EQ(ill_formed, 3u);
}

}  // namespace
