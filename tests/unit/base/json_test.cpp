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
  for (const auto& c : cases) {
    const auto parsed = base::json_parse(c.text);
    EXPECT_EQ(parsed.ok(), c.accepted) << testing::PrintToString(c.text);
    if (!c.accepted) {
      EXPECT_FALSE(parsed.error_text().empty()) << testing::PrintToString(c.text);
    }
  }
}

TEST(JsonParse, NamesTheOffsetOfANulByte) {
  const auto parsed = base::json_parse("[1]\0]"s);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error_text(), "a NUL byte at offset 3");
}

TEST(JsonParse, RefusesNestingDeeperThanTheBound) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(base::json_parse(nested(8), 8).ok());
  EXPECT_EQ(base::json_parse(nested(9), 8).error_text(), "nested too deeply");
  EXPECT_EQ(base::json_parse(nested(1000000), 128).error_text(), "nested too deeply");
  EXPECT_EQ(base::json_parse("[1]\0]"s, 8).error_text(), "a NUL byte at offset 3");
}

}  // namespace
