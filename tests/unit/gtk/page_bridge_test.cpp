// What the GTK host makes of a page's message text, before and instead of the engine.

#include <gtest/gtest.h>

#include <string>

#include "host/gtk/page_bridge.h"

namespace {

using namespace std::string_literals;
using host::Json;
using host::gtk::parse_page_message;
using host::gtk::unread_refusal;

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(UnreadRefusal, NamesTheCommandAtTheHeadOfTheMessageOrElseTheView) {
  struct Case {
    std::string head;
    std::string refusal;
  };
  const std::string no_command = "page message refused: view browser may call no command";
  const Case cases[] = {
      {R"({"cmd":"nav_go","args":{"input":"x)", "command nav_go not allowed for view browser"},
      {R"({"cmd":"host:listen","args":{}})", "command host:listen not allowed for view browser"},
      // The name is a JSON string: escapes are read, an escaped quote does not end it.
      {R"({"cmd":"a\"b\\c\u00e9","args":{}})", "command a\"b\\c\u00e9 not allowed for view browser"},
      {R"({"cmd":"nav_go)", no_command},                 // the name runs past the head
      {R"({"cmd":"","args":{}})", no_command},           // no name
      {R"({"cmd":"bad\x","args":{}})", no_command},      // not a JSON string
      {"{\"cmd\":\"na\0v\",\"args\":{}}"s, no_command},  // a raw NUL inside the name
      {R"({"args":{},"cmd":"nav_go"})", no_command},     // not as the bridge writes it
      {R"({ "cmd": "nav_go" })", no_command},
      {"", no_command},
  };
  for (const Case& c : cases) EXPECT_EQ(unread_refusal(c.head, "browser"), c.refusal) << c.head;
}

TEST(ParsePageMessage, ReadsTheCommandAndItsArguments) {
  auto message = parse_page_message(R"({"cmd":"nav_go","args":{"input":"a\u0000b"}})");
  ASSERT_TRUE(message.ok()) << message.error_text();
  EXPECT_EQ(message->command, "nav_go");
  EXPECT_EQ(message->args, Json({{"input", "a\0b"s}}));
}

TEST(ParsePageMessage, RefusesWhatNoCallLooksLike) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string deep_args = R"({"cmd":"nav_go","args":{"v":)";
  const Case cases[] = {
      // Nesting is bounded before anything walks the value: the message object, the arguments and
      // the value inside them take three levels.
      {deep_args + nested(126) + "}}", ""},
      {deep_args + nested(127) + "}}", "page message refused: the message is not valid JSON: nested too deeply"},
      {deep_args + nested(100000) + "}}", "page message refused: the message is not valid JSON: nested too deeply"},
      // A raw NUL would end the parser's input early and let the text before it pass as the message.
      {R"({"cmd":"nav_go","args":{}})" + "\0tail"s,
       "page message refused: the message is not valid JSON: a NUL byte at offset 26"},
      {"{\"cmd\":\"nav_go\",\"args\":{\"input\":\"a\0b\"}}"s,
       "page message refused: the message is not valid JSON: a NUL byte at offset 34"},
      {"[1]", "page message refused: not an object"},
      {R"({"cmd":"","args":{}})", "page message refused: no command name"},
      {R"({"cmd":"nav_go","args":[]})", "page message refused: arguments are not an object"},
  };
  for (const Case& c : cases) {
    auto message = parse_page_message(c.text);
    EXPECT_EQ(message.ok() ? "" : message.error_text(), c.error) << c.text.substr(0, 60);
  }
}

}  // namespace
