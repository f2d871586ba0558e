/*
 * Checks the Keys record's forms: the default record, the compact JSON bytes, the indented file
 * text, the debug text and the Json value, and keys_from_json, which accepts an object or an array
 * of up to three strings and reports failures in the reader's own wording. The last test reads the
 * bundled extension's manifest and the panel shim script and checks that both carry the program's
 * default record and the same list of commands.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "shell/constants.h"
#include "shell/ext_mode.h"
#include "shortcuts/keys.h"
#include "shortcuts/keys_reader.h"

namespace shortcuts {
namespace {

using base::Json;

TEST(KeysForms, DefaultRecord) { EXPECT_EQ(default_keys(), (Keys{"Ctrl+Shift+X", "Ctrl+Shift+Z", ""})); }

// The Json value's dump is compared byte for byte with keys_to_json_bytes, so field order and
// spacing must agree too.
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
  // Quote, backslash, newline and a control byte come out escaped, while the non-ASCII letter
  // stays as its raw UTF-8 bytes in the output.
  const Keys odd{"a\"b", "c\\d", "\n\x01\u00e9"};
  EXPECT_EQ(keys_to_json_bytes(odd), R"({"activate":"a\"b","analyze":"c\\d","visibility":"\n\u0001)"
                                     "\u00e9"
                                     R"("})");
  // The indented file text has to read back to the same odd strings.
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
  // A success is compared as its compact bytes and a failure as its message, so one expected
  // string per row serves both.
  EXPECT_EQ(result ? keys_to_json_bytes(*result) : result.error_text(), GetParam().expected);
}

// Array elements are read in order: [5,"b","c","d"] fails on the number first, while
// ["a","b","c",1,2,3] passes three strings and is then rejected by its total length, 6; unknown
// keys such as "other" or "Activate" are ignored whatever their values.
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
  // 100000 nested arrays, placed under a key the reader does not know.
  Json deep = Json::parse(std::string(100000, '[') + std::string(100000, ']'));
  Json object = {{"activate", "Ctrl+A"}};
  object["noise"] = std::move(deep);
  auto keys = keys_from_json(object);
  ASSERT_TRUE(keys.ok());
  EXPECT_EQ(keys->activate, "Ctrl+A");
}

// The default record has two copies outside the program: the fallback of the panel's shim, used when
// the program has not yet put the record into the panel, and the bundled extension's manifest, whose
// suggested keys the extension shows. The shim's list of the extension's commands copies the
// manifest's names and descriptions too.
TEST(KeysForms, TheDefaultRecordAgreesWithThePanelShimAndTheExtensionsManifest) {
  // The manifest sits at OB_EXTENSIONS_DIR, then the extension's identifier, then manifest.json.
  std::ifstream in(std::string(OB_EXTENSIONS_DIR) + "/" + std::string(shell::kExtensionId) + "/manifest.json");
  ASSERT_TRUE(in);
  const auto manifest = base::json_parse(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(manifest);
  const Json& commands = (*manifest)["commands"];
  ASSERT_TRUE(commands.is_object());

  const Keys defaults = default_keys();
  const std::map<std::string, std::string> record = {
      {"activate", defaults.activate}, {"analyze", defaults.analyze}, {"visibility", defaults.visibility}};
  const std::string shim = shell::panel_shim_script();

  std::smatch fallback;
  // Captures the text between the braces after `window.__obDesktopKeys ||`; since [^}]* stops at
  // the first closing brace, the fallback must hold no nested braces.
  ASSERT_TRUE(std::regex_search(shim, fallback, std::regex(R"re(window\.__obDesktopKeys \|\| \{([^}]*)\})re")));
  const std::string fallback_text = fallback[1].str();
  std::map<std::string, std::string> shim_record;
  // Each fallback field has the shape name: "value", with no escaped quotes inside the value.
  const std::regex field(R"re((\w+): "([^"]*)")re");
  for (auto it = std::sregex_iterator(fallback_text.begin(), fallback_text.end(), field); it != std::sregex_iterator();
       ++it) {
    shim_record[(*it)[1].str()] = (*it)[2].str();
  }
  EXPECT_EQ(shim_record, record);

  // Each command of the shim's list: its manifest entry's description and suggested key (both empty
  // where the manifest gives none), and the record's field that holds its shortcut.
  const std::regex entry(R"re(\{ name: "([^"]*)", description: "([^"]*)", shortcut: k\.(\w+) \})re");
  std::set<std::string> listed;
  for (auto it = std::sregex_iterator(shim.begin(), shim.end(), entry); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1].str();
    SCOPED_TRACE(name);
    listed.insert(name);
    ASSERT_TRUE(commands.contains(name));
    const Json& command = commands[name];
    EXPECT_EQ(command.value("description", std::string()), (*it)[2].str());
    // A command without suggested_key, or without a default inside it, counts as empty, matching
    // an empty record field such as visibility.
    const std::string suggested =
        command.contains("suggested_key") ? command["suggested_key"].value("default", std::string()) : std::string();
    ASSERT_TRUE(record.count((*it)[3].str()));
    EXPECT_EQ(suggested, record.at((*it)[3].str()));
  }
  std::set<std::string> declared;
  for (const auto& [name, command] : commands.items()) declared.insert(name);
  // Every command the manifest declares must be listed in the shim, and none beyond them.
  EXPECT_EQ(listed, declared);
}

}  // namespace
}  // namespace shortcuts
