// Page commands through the real engine: the host judges each call by the view that sent it and
// the address that view last committed, and only then hands it to the command handler.

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "fixture_pages.h"
#include "harness.h"
#include "loopback_server.h"

namespace hosttest {
namespace {

using host::Json;

class CommandsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    host::GrantTable grants = grant({{"echo", {"toolbar"}},
                                     {"fail", {"toolbar"}},
                                     {"later", {"toolbar"}},
                                     {"unknown", {"toolbar"}},
                                     {"dropped", {"toolbar"}},
                                     {std::string(host::kEventListen), {"toolbar"}}});
    start(fixture_context({{"/index.html", page("<p>own</p>")}, {"/other.html", page("<p>other</p>")}}, grants),
          [this](host::Call& call) { return handle(call); });
    window_ = make_window();
  }

  bool handle(host::Call& call) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call.command + ":" + call.view_label + ":" + call.args.dump());
    }
    if (call.command == "echo") {
      host::resolve_command(call, call.args.contains("value") ? call.args["value"] : Json());
    } else if (call.command == "fail") {
      host::resolve_command(call, host::Error{"it failed: " + call.args.value("why", std::string())});
    } else if (call.command == "later") {
      host::spawn_async_command(call, [](host::Call& c) {
        std::this_thread::sleep_for(20ms);
        host::resolve_command(c, Json("answered from a worker"));
      });
    } else if (call.command == "dropped") {
      // Handled, yet never answered.
    } else {
      return false;
    }
    return true;
  }

  // The own page in `toolbar` and, below it, in `extmenu`, which in these tests no grant names.
  bool show_toolbar_and_extmenu() {
    add_page(*window_, "toolbar", "index.html");
    add_page(*window_, "extmenu", "index.html", {0, 300});
    return wait_loaded("toolbar", "obrinthal://app/index.html") && wait_loaded("extmenu", "obrinthal://app/index.html");
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::optional<host::Window> window_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

TEST_F(CommandsTest, AGrantedCallSettlesWithTheHandlersAnswer) {
  add_page(*window_, "toolbar", "index.html");
  ASSERT_TRUE(wait_loaded("toolbar", "obrinthal://app/index.html"));
  struct Case {
    std::string command;
    Json args;
    Json settled;
  };
  const std::vector<Case> cases = {
      {"echo", {{"value", {{"n", 42}, {"text", "é ✓"}}}}, {{"ok", {{"n", 42}, {"text", "é ✓"}}}}},
      {"echo", Json::object(), {{"ok", nullptr}}},
      {"fail", {{"why", "no disk"}}, {{"err", "it failed: no disk"}}},
      {"later", Json::object(), {{"ok", "answered from a worker"}}},
      {"unknown", Json::object(), {{"err", "command unknown not found"}}},
      {"dropped", Json::object(), {{"err", "the command was not answered"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke("toolbar", c.command, c.args), c.settled) << c.command;
  // The handler sees the label of the view that sent the call.
  EXPECT_EQ(calls().front(), "echo:toolbar:" + cases.front().args.dump());
}

TEST_F(CommandsTest, AViewWithoutTheGrantIsRefusedAndTheHandlerNeverRuns) {
  ASSERT_TRUE(show_toolbar_and_extmenu());

  const Json from_extmenu = invoke("extmenu", "echo", {{"value", 1}});
  ASSERT_TRUE(from_extmenu.contains("err"));
  EXPECT_NE(from_extmenu["err"].get<std::string>().find("echo"), std::string::npos);
  const Json undeclared = invoke("toolbar", "open_update", Json::object());
  ASSERT_TRUE(undeclared.contains("err"));
  EXPECT_NE(undeclared["err"].get<std::string>().find("open_update"), std::string::npos);
  // Event commands pass the same check.
  EXPECT_TRUE(settle("extmenu", "window.__obDesktopHost.listen('tick', () => {})").contains("err"));
  EXPECT_TRUE(calls().empty());
}

TEST_F(CommandsTest, AGrantedViewShowingAWebPageIsRefused) {
  obtest::LoopbackServer server;
  server.serve("/web.html", "<!doctype html><p>web</p>");
  add_page(*window_, "toolbar", "index.html");
  ASSERT_TRUE(wait_loaded("toolbar", "obrinthal://app/index.html"));
  ASSERT_TRUE(
      host::navigate_view(*host::lookup_view(app(), "toolbar"), base::parse_url(server.url("/web.html")).value()).ok());
  ASSERT_TRUE(wait_loaded("toolbar", server.url("/web.html")));

  const Json refused = invoke("toolbar", "echo", {{"value", 1}});
  ASSERT_TRUE(refused.contains("err")) << refused;
  EXPECT_NE(refused["err"].get<std::string>().find("echo"), std::string::npos);
  EXPECT_TRUE(calls().empty());
}

// The host serves its pages by host name whatever the port, but a port makes another origin: the
// page there is no own page, in this host as in the test double.
TEST_F(CommandsTest, AnOwnPageUnderAPortIsRefused) {
  add_page(*window_, "toolbar", "index.html");
  ASSERT_TRUE(wait_loaded("toolbar", "obrinthal://app/index.html"));
  const auto elsewhere = base::parse_url("obrinthal://app:8080/index.html").value();
  ASSERT_TRUE(host::navigate_view(*host::lookup_view(app(), "toolbar"), elsewhere).ok());
  ASSERT_TRUE(wait_loaded("toolbar", elsewhere.href()));

  const Json refused = invoke("toolbar", "echo", {{"value", 1}});
  ASSERT_TRUE(refused.contains("err")) << refused;
  EXPECT_NE(refused["err"].get<std::string>().find("echo"), std::string::npos);
  EXPECT_TRUE(calls().empty());
}

TEST_F(CommandsTest, WhileANewPageIsProvisionalTheOwnPageStillShownKeepsItsGrant) {
  obtest::LoopbackServer server;
  server.serve("/slow.html", "<!doctype html><p>slow</p>");
  server.hold("/slow.html");
  add_page(*window_, "toolbar", "index.html");
  ASSERT_TRUE(wait_loaded("toolbar", "obrinthal://app/index.html"));
  ASSERT_TRUE(
      host::navigate_view(*host::lookup_view(app(), "toolbar"), base::parse_url(server.url("/slow.html")).value())
          .ok());
  ASSERT_TRUE(pump_until([&] { return server.requests("/slow.html") > 0; }));

  // The engine already names the new address; the page shown is still the own one.
  EXPECT_EQ(host::view_url(*host::lookup_view(app(), "toolbar")).value().href(), server.url("/slow.html"));
  EXPECT_EQ(invoke("toolbar", "echo", {{"value", "still own"}}), Json({{"ok", "still own"}}));
  server.release();
  ASSERT_TRUE(wait_loaded("toolbar", server.url("/slow.html")));
  EXPECT_TRUE(invoke("toolbar", "echo", {{"value", 2}}).contains("err"));
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(CommandsTest, AWebPageThatStartsLoadingAnOwnPageGainsNothing) {
  obtest::LoopbackServer server;
  server.serve("/web.html", "<!doctype html><p>web</p>");
  auto b = host::new_view_builder("toolbar", base::parse_url(server.url("/web.html")).value());
  host::set_view_data_folder(b, temp_ / "profile");
  add_view(*window_, std::move(b));
  ASSERT_TRUE(wait_loaded("toolbar", server.url("/web.html")));

  // The web page keeps calling from the moment the program asks the view for the own page until it
  // is replaced, so its calls span the whole provisional load. (The page cannot go there itself: the
  // engine keeps own addresses from pages of another scheme, and the host refuses the navigation.)
  run_js("toolbar",
         "const spam = () => { for (let i = 0; i < 20; i++)"
         "  window.__obDesktopHost.invoke('echo', {value: 'from the web page'}).catch(() => {}); };"
         "spam(); setInterval(spam, 1); true");
  ASSERT_TRUE(
      host::navigate_view(*host::lookup_view(app(), "toolbar"), base::parse_url("obrinthal://app/other.html").value())
          .ok());
  ASSERT_TRUE(wait_loaded("toolbar", "obrinthal://app/other.html"));
  EXPECT_EQ(invoke("toolbar", "echo", {{"value", "own"}}), Json({{"ok", "own"}}));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_NE(calls().front().find("\"own\""), std::string::npos);
}

TEST_F(CommandsTest, APageCannotChooseTheLabelOrOriginItIsJudgedBy) {
  obtest::LoopbackServer server;
  server.serve("/web.html", "<!doctype html><p>web</p>");
  ASSERT_TRUE(show_toolbar_and_extmenu());

  const std::string forged =
      R"({"cmd":"echo","args":{"value":1},"label":"toolbar","view":"toolbar","view_label":"toolbar",)"
      R"("origin":"obrinthal://app","url":"obrinthal://app/index.html"})";
  const std::string post = "window.webkit.messageHandlers.obDesktopHost.postMessage(" + Json(forged).dump() + ")";
  EXPECT_TRUE(settle("extmenu", post).contains("err"));

  ASSERT_TRUE(
      host::navigate_view(*host::lookup_view(app(), "toolbar"), base::parse_url(server.url("/web.html")).value()).ok());
  ASSERT_TRUE(wait_loaded("toolbar", server.url("/web.html")));
  EXPECT_TRUE(settle("toolbar", post).contains("err"));
  EXPECT_TRUE(calls().empty());
}

TEST_F(CommandsTest, MalformedMessagesAreRefusedAndTheChannelKeepsWorking) {
  add_page(*window_, "toolbar", "index.html");
  ASSERT_TRUE(wait_loaded("toolbar", "obrinthal://app/index.html"));
  const std::vector<std::string> messages = {
      "42",
      "{cmd: 'echo', args: {}}",
      "null",
      "'not json'",
      "'[1, 2]'",
      "'{}'",
      R"('{"cmd": 5, "args": {}}')",
      R"('{"cmd": "", "args": {}}')",
      R"('{"cmd": "echo"}')",
      R"('{"cmd": "echo", "args": [1]}')",
      R"('{"cmd": "echo", "args": {}} trailing')",
      "'{\"cmd\": \"echo\", \"args\": {\"value\": \"' + 'x'.repeat(10 * 1024 * 1024) + '\"}}'",
  };
  for (const auto& m : messages) {
    const Json settled = settle("toolbar", "window.webkit.messageHandlers.obDesktopHost.postMessage(" + m + ")");
    EXPECT_TRUE(settled.contains("err")) << m.substr(0, 80) << " -> " << settled;
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(invoke("toolbar", "echo", {{"value", "fine"}}), Json({{"ok", "fine"}}));
}

TEST_F(CommandsTest, AGrantedViewsMessageIsReadWholeAndBounded) {
  add_page(*window_, "toolbar", "index.html");
  ASSERT_TRUE(wait_loaded("toolbar", "obrinthal://app/index.html"));
  struct Case {
    std::string message;  // a script expression
    std::string refusal;
  };
  const std::string echo = R"('{"cmd":"echo","args":{"value":')";
  const Case cases[] = {
      {echo + " + '\"' + 'x'.repeat(2 * 1024 * 1024) + '\"}}'",
       "page message refused: the message is larger than 1048576 bytes"},
      // Fewer UTF-16 units than the bound, more bytes of UTF-8.
      {echo + " + '\"' + '\u00e9'.repeat(600 * 1024) + '\"}}'",
       "page message refused: the message is larger than 1048576 bytes"},
      {echo + " + '['.repeat(200000) + ']'.repeat(200000) + '}}'",
       "page message refused: the message is not valid JSON: nested too deeply"},
      // The text before a NUL is a whole call of its own, and must not pass for the message.
      {R"('{"cmd":"echo","args":{"value":"cut"}}\u0000tail')",
       "page message refused: the message is not valid JSON: a NUL byte at offset 37"},
      {R"('{"cmd":"echo","args":{"value":"a\u0000b"}}')",
       "page message refused: the message is not valid JSON: a NUL byte at offset 32"},
  };
  for (const Case& c : cases) {
    const Json settled =
        settle("toolbar", "window.webkit.messageHandlers.obDesktopHost.postMessage(" + c.message + ")");
    EXPECT_EQ(settled, Json({{"err", "Error: " + c.refusal}})) << c.message.substr(0, 80);
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(invoke("toolbar", "echo", {{"value", "fine"}}), Json({{"ok", "fine"}}));
}

TEST_F(CommandsTest, AViewNoGrantAdmitsIsRefusedWithoutItsMessageBeingRead) {
  obtest::LoopbackServer server;
  server.serve("/web.html", "<!doctype html><p>web</p>");
  ASSERT_TRUE(show_toolbar_and_extmenu());

  // No grant names `extmenu`, so its pages have no channel at all; the page-side interface refuses
  // in the host's words.
  EXPECT_EQ(js("extmenu",
               "typeof (window.webkit && window.webkit.messageHandlers && "
               "window.webkit.messageHandlers.obDesktopHost)"),
            Json("undefined"));
  EXPECT_EQ(invoke("extmenu", "echo", {{"value", "small"}}),
            Json({{"err", "command echo not allowed for view extmenu"}}));
  EXPECT_EQ(settle("extmenu", "window.__obDesktopHost.invoke('echo', {value: 'x'.repeat(16 * 1024 * 1024)})"),
            Json({{"err", "command echo not allowed for view extmenu"}}));

  // `toolbar` showing a web page keeps its channel, but nothing it sends is parsed: the refusal
  // names the command at the message's head, whatever follows.
  ASSERT_TRUE(
      host::navigate_view(*host::lookup_view(app(), "toolbar"), base::parse_url(server.url("/web.html")).value()).ok());
  ASSERT_TRUE(wait_loaded("toolbar", server.url("/web.html")));
  struct Case {
    std::string message;  // a script expression
    std::string refusal;
  };
  const std::string refused = "command echo not allowed for view toolbar";
  const std::string echo = R"('{"cmd":"echo","args":{"value":')";
  const Case cases[] = {
      {echo + " + '\"' + 'x'.repeat(16 * 1024 * 1024) + '\"}}'", refused},
      {echo + " + '['.repeat(200000) + ']'.repeat(200000) + '}}'", refused},
      {R"('{"cmd":"echo","args":{}}\u0000tail')", refused},
      {R"('{"cmd":"echo","args":{}} trailing')", refused},
      {R"('{"args":{},"cmd":"echo"}')", "page message refused: view toolbar may call no command"},
      {"42", "page message refused: not a text"},
  };
  for (const Case& c : cases) {
    const Json settled =
        settle("toolbar", "window.webkit.messageHandlers.obDesktopHost.postMessage(" + c.message + ")");
    EXPECT_EQ(settled, Json({{"err", "Error: " + c.refusal}})) << c.message.substr(0, 80);
  }
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace hosttest
