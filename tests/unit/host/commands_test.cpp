// Reading a call's arguments, answering it once, and how a call reaches the handler.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "host/call_delivery.h"
#include "host/fake/fake_host.h"
#include "host/host.h"

namespace {

using host::Call;
using host::Json;
using host::fake::FakeBackend;
using host::fake::FakeResponder;

// Each test gets a fresh FakeBackend and one FakeResponder standing for the page; make_call wraps
// that page in a host::OnceResponder, which is why the answer tests below see at most one answer
// however many are sent.
struct CallFixture : ::testing::Test {
  std::shared_ptr<FakeBackend> backend = FakeBackend::create();
  std::shared_ptr<FakeResponder> page = std::make_shared<FakeResponder>();

  // Every call made here comes from the view labelled toolbar and carries the fixture backend's
  // app, so only the command and its args vary between tests.
  Call make_call(std::string command, Json args) {
    return Call{std::move(command), std::move(args), "toolbar", backend->app(),
                std::make_shared<host::OnceResponder>(page)};
  }
};

// ---------------------------------------------------------------------------------------------
// Argument readers.

enum class Reader { String, Map, Value };

// One row of the argument-reader table: which reader to call, the args to give it and the key to
// read; expected is compared only when error is empty, otherwise the exact error text is.
struct ArgCase {
  const char* name;
  Reader reader;
  Json args;
  const char* key;
  Json expected;      // the value read, when error is empty
  std::string error;  // the exact error text
};
// gtest prints a failing parameter through this, so a failure shows the case name rather than the
// raw field values.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }

class ArgReaders : public CallFixture, public ::testing::WithParamInterface<ArgCase> {};

// Calls the chosen reader on a nav_go call and turns its result into an optional Json plus error
// text, so one set of checks below covers all three readers.
TEST_P(ArgReaders, ReadOrExplain) {
  const ArgCase& c = GetParam();
  Call call = make_call("nav_go", c.args);
  std::optional<Json> value;
  std::string error;
  switch (c.reader) {
    case Reader::String: {
      // The string reader's value is wrapped in Json so it compares with expected, which is Json
      // for every reader.
      auto r = host::command_arg_string(call, "nav_go", c.key);
      if (r)
        value = Json(*r);
      else
        error = r.error_text();
      break;
    }
    case Reader::Map: {
      // As with the string reader, the map value is wrapped in Json; an empty map reads back as
      // Json::object().
      auto r = host::command_arg_map(call, "nav_go", c.key);
      if (r)
        value = Json(*r);
      else
        error = r.error_text();
      break;
    }
    case Reader::Value: {
      // The value reader hands back Json as it is, so a present null is a value here and not a
      // missing key.
      auto r = host::command_arg_value(call, "nav_go", c.key);
      if (r)
        value = *r;
      else
        error = r.error_text();
      break;
    }
  }
  // An empty error marks a case that must succeed; the reader's own error text is printed if it
  // failed instead.
  if (c.error.empty()) {
    ASSERT_TRUE(value.has_value()) << error;
    EXPECT_EQ(*value, c.expected);
  } else {
    // A failing case must leave no value and give the error text exactly, prefix included.
    EXPECT_FALSE(value.has_value());
    EXPECT_EQ(error, c.error);
  }
}

// One text serves every missing-key case for input: key absent, args not an object at all, or a
// key spelled with a different case.
const std::string kMissingInput =
    "invalid args `input` for command `nav_go`: command nav_go missing required key input";

// The name generator turns each case name into the test name, so case names must stay unique and
// made only of letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgReaders,
    ::testing::Values(
        ArgCase{"string", Reader::String, {{"input", "example.com"}}, "input", "example.com", ""},
        ArgCase{"string_extra_keys_ignored", Reader::String, {{"input", "a b"}, {"junk", 1}}, "input", "a b", ""},
        ArgCase{"empty_string_is_a_string", Reader::String, {{"input", ""}}, "input", "", ""},
        ArgCase{"string_missing", Reader::String, {{"other", "x"}}, "input", nullptr, kMissingInput},
        ArgCase{"args_not_an_object", Reader::String, Json(), "input", nullptr, kMissingInput},
        ArgCase{"key_case_matters", Reader::String, {{"Input", "x"}}, "input", nullptr, kMissingInput},
        ArgCase{"string_given_number",
                Reader::String,
                {{"input", 5}},
                "input",
                nullptr,
                "invalid args `input` for command `nav_go`: invalid type: number, expected a string"},
        ArgCase{"string_given_null",
                Reader::String,
                {{"input", nullptr}},
                "input",
                nullptr,
                "invalid args `input` for command `nav_go`: invalid type: null, expected a string"},
        ArgCase{"string_given_object",
                Reader::String,
                {{"input", {{"a", 1}}}},
                "input",
                nullptr,
                "invalid args `input` for command `nav_go`: invalid type: object, expected a string"},
        ArgCase{"map",
                Reader::Map,
                {{"colors", {{"scheme", "dark"}, {"n", 2}}}},
                "colors",
                {{"scheme", "dark"}, {"n", 2}},
                ""},
        ArgCase{"empty_map", Reader::Map, {{"colors", Json::object()}}, "colors", Json::object(), ""},
        ArgCase{"map_given_string",
                Reader::Map,
                {{"colors", "dark"}},
                "colors",
                nullptr,
                "invalid args `colors` for command `nav_go`: invalid type: string, expected a map"},
        ArgCase{"map_given_array",
                Reader::Map,
                {{"colors", Json::array({1})}},
                "colors",
                nullptr,
                "invalid args `colors` for command `nav_go`: invalid type: array, expected a map"},
        ArgCase{"map_missing", Reader::Map, Json::object(), "colors", nullptr,
                "invalid args `colors` for command `nav_go`: command nav_go missing required key colors"},
        ArgCase{
            "value_any_type", Reader::Value, {{"keys", Json::array({"a", "b"})}}, "keys", Json::array({"a", "b"}), ""},
        ArgCase{"value_null_is_present", Reader::Value, {{"keys", nullptr}}, "keys", nullptr, ""},
        ArgCase{"value_missing", Reader::Value, Json::object(), "keys", nullptr,
                "invalid args `keys` for command `nav_go`: command nav_go missing required key keys"}),
    [](const auto& info) { return std::string(info.param.name); });

// The app reader has the same error shape as the argument readers, though it reads the call's app
// and not its args.
TEST_F(CallFixture, AppHandleIsTheCallersAppAndMissingOnlyWhenTheCallHasNone) {
  Call call = make_call("nav_back", Json::object());
  auto app = host::command_app_handle(call, "nav_back", "app");
  ASSERT_TRUE(app);
  // Compares backend pointers: the handle returned refers to the same backend as the call's own
  // app.
  EXPECT_EQ(app->backend_ptr(), call.app.backend_ptr());

  // A call with a null App and no responder; the app reader reports it as a missing key named app.
  Call orphan{"nav_back", Json::object(), "toolbar", host::App(nullptr), nullptr};
  auto none = host::command_app_handle(orphan, "nav_back", "app");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error_text(), "invalid args `app` for command `nav_back`: command nav_back missing required key app");
}

// ---------------------------------------------------------------------------------------------
// Answers.

TEST_F(CallFixture, ResolveSendsTheValueAndAFailureSendsItsText) {
  // A plain Json value resolves the call as a success carrying that value.
  Call ok_call = make_call("current_url", Json::object());
  host::resolve_command(ok_call, Json("https://example.com/"));
  ASSERT_EQ(page->answers().size(), 1u);
  EXPECT_TRUE(page->answer().ok);
  EXPECT_EQ(page->answer().value, Json("https://example.com/"));

  // A second page and responder, so the failed call's answers are counted apart from the first
  // call's.
  auto failed_page = std::make_shared<FakeResponder>();
  Call failed{"nav_go", Json::object(), "toolbar", backend->app(), std::make_shared<host::OnceResponder>(failed_page)};
  // A Result holding an Error resolves the call as a failure whose error is the Error's text and
  // whose value is unused.
  host::resolve_command(failed, base::Result<Json>(base::Error{"empty address"}));
  ASSERT_EQ(failed_page->answers().size(), 1u);
  EXPECT_FALSE(failed_page->answer().ok);
  EXPECT_EQ(failed_page->answer().error, "empty address");
}

// Reject, resolve and not-handled in that order; the OnceResponder passes on only the first, so
// the page keeps the first rejection text.
TEST_F(CallFixture, OnlyTheFirstAnswerReachesThePage) {
  Call call = make_call("nav_go", Json::object());
  host::reject_command(call, base::Error{"first"});
  host::resolve_command(call, Json(true));
  host::command_not_handled(call);
  ASSERT_EQ(page->answers().size(), 1u);
  EXPECT_EQ(page->answer().error, "first");
}

// The not-found text names the command as called, here nav_foo.
TEST_F(CallFixture, NotHandledNamesTheCommand) {
  Call call = make_call("nav_foo", Json::object());
  host::command_not_handled(call);
  ASSERT_TRUE(page->answered());
  EXPECT_FALSE(page->answer().ok);
  EXPECT_EQ(page->answer().error, "command nav_foo not found");
}

// ---------------------------------------------------------------------------------------------
// Asynchronous commands.

TEST_F(CallFixture, AsyncBodyRunsOnAnotherThreadAndAnswers) {
  // Starts true so the check below passes only if the body ran and saw a thread other than the
  // test's.
  std::atomic<bool> on_caller_thread{true};
  const auto caller = std::this_thread::get_id();
  // The call is handed over by value; the body receives it by reference and answers through it.
  host::spawn_async_command(make_call("install_update", Json::object()), [&](Call& call) {
    on_caller_thread = std::this_thread::get_id() == caller;
    host::resolve_command(call, Json());
  });
  // The answer arrives off the test thread, so the test drives the backend until the page reports
  // an answer and stops here if pump_until reports failure.
  ASSERT_TRUE(backend->pump_until([&] { return page->answered(); }));
  EXPECT_FALSE(on_caller_thread.load());
  EXPECT_TRUE(page->answer().ok);
}

// answer_first makes the body resolve with "done" before throwing; throw_std picks a
// std::runtime_error over a thrown int; expected is the single answer the page must end with.
struct ThrowCase {
  const char* name;
  bool answer_first;
  bool throw_std;
  FakeResponder::Answer expected;
};
void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class AsyncThrows : public CallFixture, public ::testing::WithParamInterface<ThrowCase> {};

// Every case throws from the body; the page must still get exactly one answer, taken either from
// the body's own answer or from what was thrown.
TEST_P(AsyncThrows, AnsweredExactlyOnce) {
  const ThrowCase& c = GetParam();
  Call call = make_call("install_update", Json::object());
  // The worker releases the call only after its last word, so a second answer cannot slip in later.
  std::weak_ptr<host::Responder> released = call.responder;
  // The case is captured by value because the body runs on the worker thread, not inside
  // GetParam's scope.
  host::spawn_async_command(std::move(call), [c](Call& call) {
    if (c.answer_first) host::resolve_command(call, Json("done"));
    if (c.throw_std) throw std::runtime_error("disk full");
    // Reached only when throw_std is false: a thrown int, which carries no message text.
    throw 42;
  });
  // Waits for the worker to drop its last reference to the responder, not merely for the first
  // answer, so any answer sent after the throw is counted too.
  ASSERT_TRUE(backend->pump_until([&] { return released.expired(); }));
  auto answers = page->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].ok, c.expected.ok);
  EXPECT_EQ(answers[0].value, c.expected.value);
  EXPECT_EQ(answers[0].error, c.expected.error);
}

// A std exception before any answer gives its what() text, a non-std throw gives "command
// install_update failed", and a throw after an answer leaves that answer alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, AsyncThrows,
    ::testing::Values(ThrowCase{"throws_before_answer", false, true, {false, Json(), "disk full"}},
                      ThrowCase{"throws_non_exception", false, false, {false, Json(), "command install_update failed"}},
                      ThrowCase{"throws_after_answer", true, true, {true, Json("done"), ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Delivery: the grant check comes first, then the handler, then the host's not-found answer.

struct DeliveryFixture : ::testing::Test {
  // Fresh backend per test; handled records each call the handler sees as command@view.
  std::shared_ptr<FakeBackend> backend = FakeBackend::create();
  std::vector<std::string> handled;
  // Set to false to make the handler return without answering.
  bool handler_answers = true;
  // The handler's return value; false means it declines the call, leaving the host to answer it.
  bool handler_claims = true;

  // Grants nav_go and nav_foo as local grants to the toolbar view only, installs the recording
  // handler, and gives both views own pages, so the toolbar meets the own-page rule of a local
  // grant.
  void SetUp() override {
    host::Context context;
    context.grants["nav_go"] = {host::CommandGrant{true, {}, {"toolbar"}}};
    context.grants["nav_foo"] = {host::CommandGrant{true, {}, {"toolbar"}}};
    backend->set_context(std::move(context));
    // The handler records first and answers only if handler_answers is set, so tests can tell a
    // call that reached it from one it answered.
    backend->set_command_handler([this](Call& call) {
      handled.push_back(call.command + "@" + call.view_label);
      if (handler_answers) host::resolve_command(call, Json("handled"));
      return handler_claims;
    });
    backend->add_window("main", {1280, 860});
    backend->add_view("toolbar");
    backend->add_view("browser");
    backend->set_view_url("toolbar", base::parse_url("obrinthal://app/index.html").value());
    backend->set_view_url("browser", base::parse_url("obrinthal://app/start.html").value());
  }
};

TEST_F(DeliveryFixture, GrantedCallReachesTheHandler) {
  // invoke sends the command from the toolbar and returns the page responder that gets the answer.
  auto page = backend->invoke("toolbar", "nav_go", {{"input", "x"}});
  EXPECT_EQ(handled, std::vector<std::string>{"nav_go@toolbar"});
  ASSERT_EQ(page->answers().size(), 1u);
  EXPECT_EQ(page->answer().value, Json("handled"));
}

TEST_F(DeliveryFixture, RefusedCallsNeverReachTheHandler) {
  struct Case {
    const char* view;
    const char* command;
    const char* url;  // the view's current address
  };
  // Each case sets the view's address before calling; the address stays set into the next case, so
  // every toolbar case names its own address.
  const Case cases[] = {
      {"browser", "nav_go", "obrinthal://app/start.html"},       // an own page, but not a granted view
      {"toolbar", "nav_go", "https://example.com/"},             // the granted view showing a web page
      {"toolbar", "nav_go", "obrinthal://app:8080/index.html"},  // the own host, but another origin
      {"toolbar", "Nav_go", "obrinthal://app/index.html"},       // names match exactly
      {"toolbar", "open_update", "obrinthal://app/index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.view) + " " + c.command + " " + c.url);
    backend->set_view_url(c.view, base::parse_url(c.url).value());
    // Each refused call still gets exactly one answer, a failure naming the command and view.
    auto page = backend->invoke(c.view, c.command);
    ASSERT_EQ(page->answers().size(), 1u);
    EXPECT_FALSE(page->answer().ok);
    EXPECT_EQ(page->answer().error, std::string("command ") + c.command + " not allowed for view " + c.view);
  }
  // Checked after the loop: no refused call ran the handler even once.
  EXPECT_TRUE(handled.empty());
}

// The handler sees the call but neither answers nor claims it, so the host gives the not-found
// answer.
TEST_F(DeliveryFixture, DeclinedCallIsRejectedAsNotFound) {
  handler_answers = false;
  handler_claims = false;
  auto page = backend->invoke("toolbar", "nav_foo");
  EXPECT_EQ(handled, std::vector<std::string>{"nav_foo@toolbar"});
  ASSERT_EQ(page->answers().size(), 1u);
  EXPECT_EQ(page->answer().error, "command nav_foo not found");
}

// The handler answers yet returns false; the page still ends with one answer, the handler's
// success, and no not-found answer added to it.
TEST_F(DeliveryFixture, HandlerAnswerStandsEvenWhenItDeclines) {
  handler_claims = false;
  auto page = backend->invoke("toolbar", "nav_go");
  ASSERT_EQ(page->answers().size(), 1u);
  EXPECT_TRUE(page->answer().ok);
}

}  // namespace
