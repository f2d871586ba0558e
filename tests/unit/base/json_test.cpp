/*
 * Checks that json_parse accepts exactly one JSON value with only white space around it, names the
 * offset of an embedded NUL byte, and refuses nesting past a depth bound given as a second
 * argument. It also checks that json_dump writes compact text, either as raw UTF-8 or with
 * non-ASCII escaped, and replaces ill-formed UTF-8 with U+FFFD instead of failing. Texts holding
 * NUL bytes are built with the s suffix so the std::string keeps every byte after the NUL.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"

namespace {

using namespace std::string_literals;

TEST(JsonParse, TakesOneValueFollowedByNothingButWhiteSpace) {
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {R"({"a": 1})", true},
      {" [1, 2]\n\t ", true},
      {R"("text")", true},
      {R"({"a": 1} x)", false},
      {R"({"a": 1}{"b": 2})", false},
      {"", false},
      // A NUL byte ends the parser's input early: whatever follows it must not slip through.
      {"{\"a\": 1}\0garbage"s, false},
      {"{\"a\": 1}\0"s, false},
      {"{\"a\": \"x\0y\"}"s, false},
  };
  // Every refused text must also come with a non-empty error message.
  for (const auto& c : cases) {
    const auto parsed = base::json_parse(c.text);
    // PrintToString shows the text with its NUL bytes escaped, so a failing case can be told apart
    // from its neighbours.
    EXPECT_EQ(parsed.ok(), c.accepted) << testing::PrintToString(c.text);
    if (!c.accepted) {
      EXPECT_FALSE(parsed.error_text().empty()) << testing::PrintToString(c.text);
    }
  }
}

TEST(JsonParse, NamesTheOffsetOfANulByte) {
  // The bytes are '[' '1' ']' NUL ']', so the NUL sits at index 3, after a complete value.
  const auto parsed = base::json_parse("[1]\0]"s);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error_text(), "a NUL byte at offset 3");
}

TEST(JsonParse, RefusesNestingDeeperThanTheBound) {
  // nested(3) gives "[[[]]]", three levels deep.
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // A depth equal to the bound is accepted and one more level is refused, so the bound is
  // inclusive.
  EXPECT_TRUE(base::json_parse(nested(8), 8).ok());
  EXPECT_EQ(base::json_parse(nested(9), 8).error_text(), "nested too deeply");
  // A million levels under a bound of 128 must still end in the depth message.
  EXPECT_EQ(base::json_parse(nested(1000000), 128).error_text(), "nested too deeply");
  // With an explicit bound, the NUL check still gives its own message rather than the depth one.
  EXPECT_EQ(base::json_parse("[1]\0]"s, 8).error_text(), "a NUL byte at offset 3");
}

// Text from pages and files reaches the dump unchecked: it must give a text, never throw.
TEST(JsonDump, WritesCompactTextAndRepairsInvalidUtf8) {
  struct Case {
    base::Json value;
    std::string utf8;
    std::string escaped;
  };
  // Each case gives the raw-UTF-8 dump, then the escaped dump. A lone bad byte becomes one U+FFFD,
  // keys are repaired as well as values, and a three-byte surrogate sequence becomes three U+FFFD.
  const Case cases[] = {
      {base::Json{{"a", 1}, {"b", {true, nullptr}}}, R"({"a":1,"b":[true,null]})", R"({"a":1,"b":[true,null]})"},
      {base::Json("caf\xC3\xA9 \xE2\x9C\x93"), "\"caf\xC3\xA9 \xE2\x9C\x93\"", R"("caf\u00e9 \u2713")"},
      {base::Json("</script>\n"), R"("</script>\n")", R"("</script>\n")"},
      {base::Json("a\xFF"
                  "b"),
       "\"a\xEF\xBF\xBD"
       "b\"",
       R"("a\ufffdb")"},
      {base::Json{{"k\xC3", "\xED\xA0\x80"}}, "{\"k\xEF\xBF\xBD\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}",
       R"({"k\ufffd":"\ufffd\ufffd\ufffd"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::json_dump(c.value), c.utf8);
    EXPECT_EQ(base::json_dump(c.value, base::JsonChars::kEscaped), c.escaped);
  }
}

}  // namespace
