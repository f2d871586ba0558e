// Page commands as the pages send them: through the host's grant check into the dispatcher, which
// reads the arguments in order and answers once.

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "context/permissions.h"
#include "host/call_delivery.h"
#include "shell_fixture.h"

namespace apptest {
namespace {

using namespace shelltest;  // the shell's stage, which the whole application runs on too

using namespace std::chrono_literals;
using host::fake::FakeResponder;

class Dispatcher : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    add_window_and_views();
    backend->set_command_handler(app::dispatch_command);
  }
  FakeResponder::Answer call(const std::string& view, const std::string& command, base::Json args) {
    auto page = backend->invoke(view, command, std::move(args));
    EXPECT_TRUE(page->answered()) << command;
    EXPECT_EQ(page->answers().size(), 1u) << command;
    return page->answer();
  }
};

// The host's own text for an argument that cannot be read, from its own readers.
std::string invalid_text(const std::string& command, const base::Json& args, const std::string& key, bool map) {
  host::Call probe{command, args, "toolbar", host::App(nullptr), nullptr};
  if (map) return host::command_arg_map(probe, command, key).error_text();
  return host::command_arg_string(probe, command, key).error_text();
}

struct ArgCase {
  const char* view;
  const char* command;
  base::Json args;
  const char* key;
  bool map;
};

TEST_F(Dispatcher, AnUnreadableArgumentRejectsTheCallAndTheBodyNeverRuns) {
  const ArgCase cases[] = {
      {"toolbar", "nav_go", base::Json::object(), "input", false},
      {"toolbar", "nav_go", {{"input", 5}}, "input", false},
      {"toolbar", "nav_go", {{"Input", "example.com"}}, "input", false},
      {"toolbar", "nav_go", base::Json::array({"example.com"}), "input", false},
      {"toolbar", "set_theme", {{"theme", nullptr}}, "theme", false},
      {"toolbar", "set_theme", base::Json::object(), "theme", false},
      {"extmenu", "menu_action", {{"action", base::Json::array({"open"})}}, "action", false},
      {"extmenu", "menu_action", {{"action", true}}, "action", false},
      {"toolbar", "extensions_menu", {{"colors", "dark"}}, "colors", true},
      {"toolbar", "extensions_menu", {{"colors", base::Json::array()}}, "colors", true},
      {"toolbar", "extensions_menu", base::Json::object(), "colors", true},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    backend->take_ops();
    auto answer = call(c.view, c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, invalid_text(c.command, c.args, c.key, c.map));
    EXPECT_NE(answer.error.find(c.key), std::string::npos);
    EXPECT_NE(answer.error.find(c.command), std::string::npos);
    // No body ran: nothing was asked of the host, and nothing changed.
    EXPECT_TRUE(backend->ops().empty());
    EXPECT_EQ(shell::current_theme(), "light");
    EXPECT_FALSE(shell::menu_shown.load());
  }
}

TEST_F(Dispatcher, ExtraArgumentsAreIgnored) {
  auto answer = call("toolbar", "nav_go", {{"input", "example.com"}, {"extra", 1}, {"app", "x"}});
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_EQ(backend->ops(), (std::vector<Op>{{"navigate_view", "browser", "https://example.com/", ""}}));
}

TEST_F(Dispatcher, AnswersWithTheBodysValueOrItsErrorText) {
  struct Case {
    const char* view;
    const char* command;
    base::Json args;
    bool ok;
    base::Json value;   // when ok
    const char* error;  // otherwise
  } cases[] = {
      {"toolbar", "current_url", base::Json::object(), true, kStartPage, ""},
      {"toolbar", "nav_back", base::Json::object(), true, nullptr, ""},
      {"toolbar", "nav_go", {{"input", " "}}, false, nullptr, "empty address"},
      {"toolbar", "set_theme", {{"theme", "nord"}}, true, nullptr, ""},
      {"toolbar", "update_info", {{"anything", 1}}, true, {{"current", "1.6.6"}, {"latest", nullptr}}, ""},
      {"extmenu", "menu_action", {{"action", "close"}}, true, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto answer = call(c.view, c.command, c.args);
    ASSERT_EQ(answer.ok, c.ok) << answer.error;
    if (c.ok) {
      EXPECT_EQ(answer.value, c.value);
    } else {
      EXPECT_EQ(answer.error, c.error);
    }
  }
  backend->remove_view("browser");
  auto answer = call("toolbar", "nav_reload", base::Json::object());
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "browser view missing");
}

TEST_F(Dispatcher, ExtensionModeAnswersTheModeWhateverTheArguments) {
  for (const base::Json& args : {base::Json::object(), base::Json{{"mode", "sneaky"}}, base::Json::array({1, 2}),
                                 base::Json(nullptr), base::Json("x")}) {
    auto answer = call("toolbar", "extension_mode", args);
    ASSERT_TRUE(answer.ok) << args.dump();
    EXPECT_EQ(answer.value, "normal");
  }
  shell::on_ext_mode_result(view("panel"), {true, "", "\"invisible\""});
  EXPECT_EQ(call("toolbar", "extension_mode", base::Json::object()).value, "invisible");
}

TEST_F(Dispatcher, OpenObrinthalOpensThenCloses) {
  auto first = call("toolbar", "open_obrinthal", base::Json::object());
  ASSERT_TRUE(backend->pump_until([&] { return clock.sleepers() >= 1; }));
  auto second = call("toolbar", "open_obrinthal", base::Json::object());
  ASSERT_TRUE(first.ok);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(first.value, true);
  EXPECT_EQ(second.value, false);
  EXPECT_EQ(events(), (std::vector<std::string>{"toolbar panel-state true", "toolbar panel-state false"}));
  // The closing slide steps once and sleeps beside the opening one, which stops at its next step.
  ASSERT_TRUE(backend->pump_until([&] { return clock.sleepers() >= 2; }));
  clock.advance(300ms);
  ASSERT_TRUE(backend->pump_until([&] { return !backend->ops_of({"hide_view"}).empty(); }));
  EXPECT_FALSE(backend->view("panel")->visible);
}

TEST_F(Dispatcher, OpenObrinthalWithoutAPanelFailsAndStillFlipsTheState) {
  backend->remove_view("panel");
  auto answer = call("toolbar", "open_obrinthal", base::Json::object());
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "panel view missing");
  EXPECT_TRUE(shell::panel_open.load());
  answer = call("toolbar", "open_obrinthal", base::Json::object());
  EXPECT_EQ(answer.error, "panel view missing");
  EXPECT_FALSE(shell::panel_open.load());
}

// Names are matched whole and case-sensitively; one outside the table is left to the host, which
// rejects it once, as not found, even where a grant admits the name.
TEST_F(Dispatcher, AnUnknownNameIsNotHandled) {
  const char* const names[] = {"nav_gone", "Nav_Go", "NAV_GO", "nav_go ", "open_update", ""};
  host::GrantTable grants;
  for (const char* name : names) grants[name] = {host::CommandGrant{true, {}, {"toolbar"}}};
  host::EventCommands events;
  const host::EventTargets no_views{[] { return std::vector<std::string>{}; },
                                    [](std::string_view, std::string_view, const host::Json&) { return base::ok(); }};
  for (const char* name : names) {
    auto page = std::make_shared<FakeResponder>();
    host::Call c{name, {{"input", "example.com"}}, "toolbar", app, page};
    EXPECT_FALSE(app::dispatch_command(c)) << name;
    EXPECT_FALSE(page->answered()) << name;

    host::deliver_page_call(grants, app::dispatch_command, std::move(c), true, events, no_views);
    ASSERT_EQ(page->answers().size(), 1u) << name;
    EXPECT_FALSE(page->answer().ok);
    EXPECT_EQ(page->answer().error, host::not_found_text(name));
  }
  EXPECT_TRUE(backend->ops().empty());
}

// install_update runs as a task of its own; the page is answered when it ends.
TEST_F(Dispatcher, InstallUpdateIsAnsweredWhenItsTaskEnds) {
  backend->updates().hold();
  auto page = backend->invoke("toolbar", "install_update");
  ASSERT_TRUE(backend->updates().wait_for_calls(1));
  EXPECT_FALSE(page->answered());
  // A second call while the first runs is refused by the install itself.
  auto second = backend->invoke("toolbar", "install_update");
  ASSERT_TRUE(backend->pump_until([&] { return second->answered(); }));
  EXPECT_EQ(second->answer().error, "update already in progress");
  backend->updates().release();
  ASSERT_TRUE(backend->pump_until([&] { return page->answered(); }));
  EXPECT_FALSE(page->answer().ok);
  EXPECT_EQ(page->answer().error, "no update available");
  EXPECT_EQ(backend->updates().calls(), std::vector<std::string>{"check"});
}

// The grant table and the dispatcher list the same commands: one granted but not dispatched is
// refused as not found, one dispatched but granted to no view can never be called. The host's own
// event commands are granted without the dispatcher.
TEST(CommandTables, TheGrantTableAndTheDispatcherNameTheSameCommands) {
  const std::set<std::string> host_commands = {std::string(host::kEventListen), std::string(host::kEventUnlisten),
                                               std::string(host::kEventEmit), std::string(host::kEventEmitTo)};
  std::set<std::string> granted;
  for (const auto& [command, grants] : context::grant_table()) {
    if (!host_commands.count(command)) granted.insert(command);
  }
  std::set<std::string> dispatched;
  for (std::string_view command : app::dispatched_commands()) {
    EXPECT_TRUE(dispatched.insert(std::string(command)).second) << "dispatched twice: " << command;
  }
  EXPECT_EQ(granted, dispatched);
}

}  // namespace
}  // namespace apptest
