/*
 * Checks how read_keys_arg takes the "keys" argument of a save_shortcuts call and turns it into a
 * Keys record. Each test wraps JSON text in a host::Call through read, then compares either the
 * record or the error text, which must equal what host::invalid_command_arg builds around the
 * reader's own message, so the page sees one wording for every bad argument.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "print_keys.h"
#include "shortcuts/keys_arg.h"

namespace shortcuts {
namespace {

using base::Json;

// The call is built with an app made from nullptr; only its command name and parsed arguments are
// set from the test.
base::Result<Keys> read(std::string args_json) {
  const host::Call call{"save_shortcuts", Json::parse(args_json), "shortcuts", host::App(nullptr), nullptr};
  return read_keys_arg(call);
}

std::string invalid(const std::string& message) {
  return host::invalid_command_arg("save_shortcuts", "keys", message).text;
}

TEST(ReadKeysArg, ReadsEitherFormAndIgnoresOtherArguments) {
  // Fields the object leaves out take the defaults: activate alone gives analyze "Ctrl+Shift+Z"
  // and visibility "", and the unrelated "extra" argument is no error.
  EXPECT_EQ(*read(R"({"keys":{"activate":"ctrl+a"},"extra":1})"), (Keys{"ctrl+a", "Ctrl+Shift+Z", ""}));
  EXPECT_EQ(*read(R"({"keys":["a","b"]})"), (Keys{"a", "b", ""}));
}

TEST(ReadKeysArg, WrapsTheReaderMessageInTheHostsInvalidArgumentText) {
  auto string = read(R"({"keys":"Ctrl+A"})");
  ASSERT_FALSE(string.ok());
  EXPECT_EQ(string.error_text(),
            "invalid args `keys` for command `save_shortcuts`: invalid type: string \"Ctrl+A\", expected struct Keys");

  // Each row pairs argument text with the bare reader message that invalid() wraps; four array
  // elements is one more than the record's three fields.
  const std::pair<const char*, const char*> table[] = {
      {R"({"keys":["a","b","c","d"]})", "invalid length 4, expected fewer elements in array"},
      {R"({"keys":{"analyze":5}})", "invalid type: number 5, expected a string"},
      {R"({"keys":null})", "invalid type: null, expected struct Keys"},
  };
  for (auto [args, message] : table) {
    auto r = read(args);
    ASSERT_FALSE(r.ok()) << args;
    EXPECT_EQ(r.error_text(), invalid(message)) << args;
  }
}

TEST(ReadKeysArg, AnAbsentArgumentGetsTheHostsOwnText) {
  const host::Call call{"save_shortcuts", Json::parse(R"({"key":{}})"), "shortcuts", host::App(nullptr), nullptr};
  auto r = read_keys_arg(call);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error_text(), host::command_arg_value(call, "save_shortcuts", "keys").error_text());
}

// A 200000-deep array under an ignored key must be passed over; under "analyze" the type check
// rejects it at its top level as "array" without descending into it.
TEST(ReadKeysArg, DeepNestingInTheArgumentIsNeverWalked) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_EQ(*read(R"({"keys":{"activate":"Ctrl+A","x":)" + deep + "}}"), (Keys{"Ctrl+A", "Ctrl+Shift+Z", ""}));
  auto r = read(R"({"keys":{"analyze":)" + deep + "}}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error_text(), invalid("invalid type: array, expected a string"));
}

}  // namespace
}  // namespace shortcuts
