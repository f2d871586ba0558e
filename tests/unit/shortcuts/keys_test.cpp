#include <gtest/gtest.h>

#include <string>

#include "shortcuts/keys.h"
#include "shortcuts/keys_reader.h"

namespace shortcuts {
namespace {

using base::Json;

TEST(KeysForms, DefaultRecord) { EXPECT_EQ(default_keys(), (Keys{"Ctrl+Shift+X", "Ctrl+Shift+Z", ""})); }

TEST(KeysForms, AreWrittenByteForByte) {
  const Keys keys = default_keys();
  EXPECT_EQ(keys_to_json_bytes(keys), R"({"activate":"Ctrl+Shift+X","analyze":"Ctrl+Shift+Z","visibility":""})");
  EXPECT_EQ(keys_file_text(keys),
            "{\n"
            "  \"activate\": \"Ctrl+Shift+X\",\n"
            "  \"analyze\": \"Ctrl+Shift+Z\",\n"
            "  \"visibility\": \"\"\n"
            "}");
  EXPECT_EQ(debug_keys(keys), R"(Keys { activate: "Ctrl+Shift+X", analyze: "Ctrl+Shift+Z", visibility: "" })");

  const Json value = keys_to_value(keys);
  EXPECT_EQ(value, Json::parse(keys_to_json_bytes(keys)));
  EXPECT_EQ(value.size(), 3u);
  EXPECT_EQ(value.dump(), keys_to_json_bytes(keys));
}

TEST(KeysForms, EscapeWhatJsonEscapes) {
  const Keys odd{"a\"b", "c\\d", "\n\x01\u00e9"};
  EXPECT_EQ(keys_to_json_bytes(odd), R"({"activate":"a\"b","analyze":"c\\d","visibility":"\n\u0001)"
                                     "\u00e9"
                                     R"("})");
  EXPECT_EQ(*parse_keys_file(keys_file_text(odd)), odd);
}

// The reader messages that the page sees inside the host's invalid-argument text.
struct ArgCase {
  const char* json;
  const char* expected;  // the record as compact bytes, or the message
};

class KeysFromJson : public ::testing::TestWithParam<ArgCase> {};

TEST_P(KeysFromJson, ReadsTheObjectAndTheArrayForm) {
  auto result = keys_from_json(Json::parse(GetParam().json));
  EXPECT_EQ(result ? keys_to_json_bytes(*result) : result.error_text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeysFromJson,
    ::testing::Values(ArgCase{R"({"activate":"a","analyze":"b","visibility":"c"})",
                              R"({"activate":"a","analyze":"b","visibility":"c"})"},
                      ArgCase{R"({"visibility":"v","other":[1,{"x":null}],"Activate":5})",
                              R"({"activate":"Ctrl+Shift+X","analyze":"Ctrl+Shift+Z","visibility":"v"})"},
                      ArgCase{R"({})", R"({"activate":"Ctrl+Shift+X","analyze":"Ctrl+Shift+Z","visibility":""})"},
                      ArgCase{R"([])", R"({"activate":"Ctrl+Shift+X","analyze":"Ctrl+Shift+Z","visibility":""})"},
                      ArgCase{R"(["a"])", R"({"activate":"a","analyze":"Ctrl+Shift+Z","visibility":""})"},
                      ArgCase{R"(["a","b","c"])", R"({"activate":"a","analyze":"b","visibility":"c"})"},
                      ArgCase{R"(["a","b","c","d"])", "invalid length 4, expected fewer elements in array"},
                      ArgCase{R"(["a","b","c",1,2,3])", "invalid length 6, expected fewer elements in array"},
                      ArgCase{R"([5,"b","c","d"])", "invalid type: number 5, expected a string"},
                      ArgCase{R"({"analyze":5})", "invalid type: number 5, expected a string"},
                      ArgCase{R"({"analyze":null})", "invalid type: null, expected a string"},
                      ArgCase{R"({"activate":true})", "invalid type: boolean true, expected a string"},
                      ArgCase{R"({"visibility":["x"]})", "invalid type: array, expected a string"},
                      ArgCase{R"(["a",{}])", "invalid type: object, expected a string"},
                      ArgCase{R"("Ctrl+A")", R"(invalid type: string "Ctrl+A", expected struct Keys)"},
                      ArgCase{R"(2.5)", "invalid type: number 2.5, expected struct Keys"},
                      ArgCase{R"(false)", "invalid type: boolean false, expected struct Keys"},
                      ArgCase{R"(null)", "invalid type: null, expected struct Keys"}));

TEST(KeysFromJson, DeepNestingUnderAnIgnoredKeyIsNeverWalked) {
  Json deep = Json::parse(std::string(100000, '[') + std::string(100000, ']'));
  Json object = {{"activate", "Ctrl+A"}};
  object["noise"] = std::move(deep);
  auto keys = keys_from_json(object);
  ASSERT_TRUE(keys.ok());
  EXPECT_EQ(keys->activate, "Ctrl+A");
}

}  // namespace
}  // namespace shortcuts
