/*
 * Checks parse_request, which reads a page's JSON text into a Request variant with one alternative
 * per operation and refuses any message whose shape, encoding, depth or size is wrong. It also
 * checks which requests is_page_only keeps from content scripts, and that parse_bounded_json
 * enforces its depth limit exactly.
 */
#include "host/extensions/request.h"

#include <gtest/gtest.h>

#include "host/extensions/bounded_json.h"

namespace host::extensions {
namespace {

using base::Json;

TEST(RequestTest, ReadsEveryOperation) {
  auto get = parse_request(R"({"op": "storage.get", "keys": {"visibilityMode": "normal"}})");
  ASSERT_TRUE(get.ok()) << get.error_text();
  // When keys is an object, its members are defaults, and the query keeps them as Json.
  EXPECT_EQ(std::get<Json>(std::get<StorageGet>(*get).query), (Json{{"visibilityMode", "normal"}}));

  // The variant index stands for the operation: 0 storage.get, 1 set, 2 remove, 3 clear, 4
  // runtime.sendMessage, 5 tabs.query, 6 commands.getAll, 7 scripting.executeScript.
  struct Case {
    const char* text;
    std::size_t alternative;
  } cases[] = {
      {R"({"op": "storage.get"})", 0},
      {R"({"op": "storage.get", "keys": null})", 0},
      {R"({"op": "storage.get", "keys": "k"})", 0},
      {R"({"op": "storage.get", "keys": ["a", "b"]})", 0},
      {R"({"op": "storage.set", "items": {"a": [1, {"b": null}]}})", 1},
      {R"({"op": "storage.remove", "keys": "a"})", 2},
      {R"({"op": "storage.remove", "keys": ["a"]})", 2},
      {R"({"op": "storage.clear"})", 3},
      {R"({"op": "runtime.sendMessage", "message": {"type": "TORVEL_AI_RUN_HOTKEY"}})", 4},
      {R"({"op": "runtime.sendMessage", "message": null})", 4},
      {R"({"op": "tabs.query", "query": {}})", 5},
      {R"({"op": "commands.getAll"})", 6},
      {R"({"op": "scripting.executeScript", "tabId": 1, "func": "() => 1"})", 7},
      {R"({"op": "scripting.executeScript", "tabId": 1, "func": "(a) => a", "args": [2], "world": "ISOLATED"})", 7},
  };
  for (const Case& c : cases) {
    auto request = parse_request(c.text);
    ASSERT_TRUE(request.ok()) << c.text << ": " << request.error_text();
    EXPECT_EQ(request->index(), c.alternative) << c.text;
  }
}

TEST(RequestTest, RefusesMessagesOfUnexpectedShapes) {
  // Two hundred nested arrays, used as a stored item below.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The stored string alone is kMaxMessageBytes long, so the whole message is larger than that
  // limit.
  const std::string huge = R"({"op": "storage.set", "items": {"k": ")" + std::string(kMaxMessageBytes, 'x') + "\"}}";
  // The case with a NUL is built with std::string concatenation so that the NUL and the text after
  // it stay in the input, which a C string literal would cut off.
  const std::string cases[] = {
      "",
      "not json",
      "42",
      "\"storage.clear\"",
      "[]",
      "null",
      R"({})",
      R"({"op": 7})",
      R"({"op": "storage.drop"})",
      R"({"op": "storage.get", "keys": 5})",
      R"({"op": "storage.get", "keys": true})",
      R"({"op": "storage.get", "keys": ["a", 1]})",
      R"({"op": "storage.set"})",
      R"({"op": "storage.set", "items": ["a"]})",
      R"({"op": "storage.set", "items": "a=1"})",
      R"({"op": "storage.remove"})",
      R"({"op": "storage.remove", "keys": {"a": 1}})",
      R"({"op": "storage.remove", "keys": [null]})",
      R"({"op": "runtime.sendMessage"})",
      R"({"op": "tabs.query"})",
      R"({"op": "tabs.query", "query": []})",
      R"({"op": "scripting.executeScript", "func": "() => 1"})",
      R"({"op": "scripting.executeScript", "tabId": "1", "func": "() => 1"})",
      R"({"op": "scripting.executeScript", "tabId": 1.5, "func": "() => 1"})",
      R"({"op": "scripting.executeScript", "tabId": 1})",
      R"({"op": "scripting.executeScript", "tabId": 1, "func": ""})",
      R"({"op": "scripting.executeScript", "tabId": 1, "func": "() => 1", "args": {}})",
      R"({"op": "scripting.executeScript", "tabId": 1, "func": "() => 1", "world": "MAIN"})",
      R"({"op": "storage.clear"} trailing)",
      std::string(R"({"op": "storage.clear"})") + '\0' + "trailing",
      R"({"op": "storage.set", "items": {"k": "\ud800"}})",
      R"({"op": "storage.set", "items": {"k": )" + deep + "}}",
      huge,
  };
  for (const std::string& text : cases) {
    auto request = parse_request(text);
    EXPECT_FALSE(request.ok()) << text.substr(0, 120);
    // The error must not be empty, and its length is capped so that a huge message is not copied
    // into it.
    if (!request.ok()) {
      EXPECT_FALSE(request.error_text().empty());
      EXPECT_LT(request.error_text().size(), 600u) << "the error does not echo the whole message";
    }
  }
}

// Storage and messaging stay open to content scripts; tab queries, commands and script execution
// are for pages only.
TEST(RequestTest, ContentScriptsGetStorageAndMessagingOnly) {
  EXPECT_FALSE(is_page_only(Request{StorageClear{}}));
  EXPECT_FALSE(is_page_only(Request{SendMessage{nullptr}}));
  EXPECT_TRUE(is_page_only(Request{TabsQuery{Json::object()}}));
  EXPECT_TRUE(is_page_only(Request{CommandsGetAll{}}));
  EXPECT_TRUE(is_page_only(Request{ExecuteScript{}}));
}

// Nesting exactly kMaxJsonDepth deep parses and one level more fails, which pins the limit to an
// exact boundary; a million levels must also fail rather than recurse through them.
TEST(BoundedJsonTest, DepthLimitIsExact) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_bounded_json(nested(kMaxJsonDepth)).ok());
  EXPECT_FALSE(parse_bounded_json(nested(kMaxJsonDepth + 1)).ok());
  EXPECT_FALSE(parse_bounded_json(nested(1000000)).ok());
}

}  // namespace
}  // namespace host::extensions
