// The shortcut actions, their scripts and log lines, and the keys pushed to the panel.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_app.h"
#include "shell/panel.h"
#include "shortcuts/actions.h"

namespace shortcuts {
namespace {

using A = ShortcutAction;

TEST(ShortcutScripts, TheAddressIsOneJsonString) {
  const std::pair<std::string, std::string> table[] = {
      {"https://example.com/a?b=1#c", R"("https://example.com/a?b=1#c")"},
      {R"(x:a"b\c)", R"("x:a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/\u00e9\u2028", "\"\x7f/\u00e9\u2028\""},
      {"", R"("")"},
  };
  // Streaming the quoted form after the check lets a failing row be told apart in the output.
  for (const auto& [address, quoted] : table) {
    EXPECT_EQ(analyze_script(address), "window.__obDesktop && window.__obDesktop.run(" + quoted + ");") << quoted;
  }
}

// The strings are compared byte for byte, so the record must come out compact, with its keys in
// the order activate, analyze, visibility, and with empty values kept as "".
TEST(ShortcutScripts, KeysAssignmentCarriesTheRecordAsCompactJson) {
  EXPECT_EQ(keys_script(default_keys()),
            R"(window.__obDesktopKeys = {"activate":"Ctrl+Shift+X","analyze":"Ctrl+Shift+Z","visibility":""};)");
  // Keys is filled by position, as activate, analyze, visibility, so this record leaves analyze
  // empty.
  EXPECT_EQ(keys_script(Keys{"Alt+1", "", "Ctrl+Alt+Shift+F12"}),
            R"(window.__obDesktopKeys = {"activate":"Alt+1","analyze":"","visibility":"Ctrl+Alt+Shift+F12"};)");
}

TEST(ShortcutScripts, ActionNamesAreTheEnumeratorNames) {
  const std::pair<A, const char*> table[] = {
      {A::Activate, "Activate"}, {A::Analyze, "Analyze"}, {A::Visibility, "Visibility"},     {A::Back, "Back"},
      {A::Forward, "Forward"},   {A::Reload, "Reload"},   {A::FocusAddress, "FocusAddress"},
  };
  // The name is compared as text, so a renamed enumerator fails here even if it still converts.
  for (const auto& [action, name] : table) EXPECT_EQ(shortcut_action_name(action), name);
}

// ---------------------------------------------------------------------------------------------
// Running the actions on a press's thread.

struct ActionCase {
  // The row's label, printed by operator<< and turned into the test's name suffix by the generator
  // below.
  std::string name;
  A action;
  // Changes the backend after the default browser address is set, for example by removing a view
  // or by making the next call of one kind fail.
  std::function<void(FakeBackend&)> arrange;
  // The backend calls expected from the action alone, each written as kind, view label, arguments
  // and error text.
  std::vector<Op> ops;
  // The expected log lines, with their time stamps already stripped by LogCapture.
  std::vector<std::string> log;
};

// Lets gtest print a failing parameter by its row name.
std::ostream& operator<<(std::ostream& os, const ActionCase& c) { return os << c.name; }

struct RunShortcutAction : FakeApp, ::testing::WithParamInterface<ActionCase> {};

TEST_P(RunShortcutAction, DoesItsStepAndLogsOnce) {
  const ActionCase& c = GetParam();
  // Every row starts from this browser address, so kRunPage is the expected analyze script unless
  // arrange replaces the address.
  backend->set_view_url("browser", *base::parse_url("https://example.com/page"));
  c.arrange(*backend);
  // Dropping the setup calls leaves only the action's own calls for the comparison below.
  backend->take_ops();
  LogCapture log;
  // The action runs on a thread of its own, as a hotkey press does. off_main answers that thread's
  // posts until it returns.
  off_main([&] { run_shortcut_action(app, c.action); });
  EXPECT_EQ(log.messages(), c.log);
  EXPECT_EQ(backend->ops(), c.ops);
}

const std::string kRunPage = R"(window.__obDesktop && window.__obDesktop.run("https://example.com/page");)";
const std::string kRunNothing = R"(window.__obDesktop && window.__obDesktop.run("");)";
// Copying kVisibilityScript makes the visibility row follow that script's text, whatever it is.
const std::string kCycle(kVisibilityScript);
const std::string kFocusAddr = R"(document.getElementById("addr").focus();)";

void nothing(FakeBackend&) {}
// The label is captured as a bare pointer, so it must outlive the returned lambda; every caller
// passes a string literal.
auto without(const char* label) {
  return [label](FakeBackend& b) { b.remove_view(label); };
}

// Each row first logs "shortcut: Name". A failed or missing browser address still sends the run
// script with an empty address. A missing panel, a missing browser view for reload, or a missing
// toolbar adds a "failed" line, and no call is made on the missing view.
INSTANTIATE_TEST_SUITE_P(
    Table, RunShortcutAction,
    ::testing::Values(
        ActionCase{"analyze",
                   A::Analyze,
                   nothing,
                   {{"view_url", "browser", "", ""}, {"eval_in_view", "panel", kRunPage, ""}},
                   {"shortcut: Analyze"}},
        ActionCase{
            "analyze an address with a quote and a backslash",
            A::Analyze,
            [](FakeBackend& b) { b.set_view_url("browser", *base::parse_url(R"(x-test:a"b\c)")); },
            {{"view_url", "browser", "", ""},
             {"eval_in_view", "panel", R"(window.__obDesktop && window.__obDesktop.run("x-test:a\"b\\c");)", ""}},
            {"shortcut: Analyze"}},
        // No address is no failure: the bridge gets the empty text.
        ActionCase{"analyze without an address",
                   A::Analyze,
                   [](FakeBackend& b) { b.fail_next("view_url", "gone"); },
                   {{"view_url", "browser", "", "gone"}, {"eval_in_view", "panel", kRunNothing, ""}},
                   {"shortcut: Analyze"}},
        ActionCase{"analyze without a browser view",
                   A::Analyze,
                   without("browser"),
                   {{"eval_in_view", "panel", kRunNothing, ""}},
                   {"shortcut: Analyze"}},
        ActionCase{"analyze without a panel",
                   A::Analyze,
                   without("panel"),
                   {{"view_url", "browser", "", ""}},
                   {"shortcut: Analyze", "shortcut Analyze failed: panel missing"}},
        ActionCase{
            "visibility", A::Visibility, nothing, {{"eval_in_view", "panel", kCycle, ""}}, {"shortcut: Visibility"}},
        ActionCase{"visibility without a panel",
                   A::Visibility,
                   without("panel"),
                   {},
                   {"shortcut: Visibility", "shortcut Visibility failed: panel missing"}},
        ActionCase{"back", A::Back, nothing, {{"step_view_history", "browser", "back", ""}}, {"shortcut: Back"}},
        ActionCase{
            "forward", A::Forward, nothing, {{"step_view_history", "browser", "forward", ""}}, {"shortcut: Forward"}},
        ActionCase{"reload", A::Reload, nothing, {{"reload_view", "browser", "", ""}}, {"shortcut: Reload"}},
        ActionCase{"reload without a browser view",
                   A::Reload,
                   without("browser"),
                   {},
                   {"shortcut: Reload", "shortcut Reload failed: browser view missing"}},
        ActionCase{"focus the address",
                   A::FocusAddress,
                   nothing,
                   {{"focus_view", "toolbar", "", ""}, {"eval_in_view", "toolbar", kFocusAddr, ""}},
                   {"shortcut: FocusAddress"}},
        ActionCase{"focus the address without a toolbar",
                   A::FocusAddress,
                   without("toolbar"),
                   {},
                   {"shortcut: FocusAddress", "shortcut FocusAddress failed: toolbar missing"}}),
    [](const auto& info) {
      // gtest names allow only letters, digits and underscores, so every other character becomes
      // '_'. For example, "analyze without a panel" becomes analyze_without_a_panel.
      std::string name = info.param.name;
      // The cast keeps bytes above 0x7f from reaching isalnum as negative values, which it does
      // not accept.
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(RunShortcutAction, AFocusThatFailsRunsNoScript) {
  // On the main thread the focus request is answered at once, so its failure is seen.
  backend->fail_next("focus_view", "cannot focus");
  LogCapture log;
  // Called directly instead of through off_main, so the focus failure reaches the action before it
  // would evaluate the script.
  run_shortcut_action(app, A::FocusAddress);
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"shortcut: FocusAddress", "shortcut FocusAddress failed: cannot focus"}));
  EXPECT_EQ(backend->ops(), (std::vector<Op>{{"focus_view", "toolbar", "", "cannot focus"}}));
}

TEST_F(RunShortcutAction, ActivateTogglesThePanelLikeTheToolbarButton) {
  // Hiding the panel first makes the first Activate an opening.
  ASSERT_TRUE(host::hide_view(host::View(app, "panel")));
  LogCapture log;
  off_main([&] { run_shortcut_action(app, A::Activate); });
  // The open flag and the view's visibility already hold when the pressing thread returns, before
  // any slide step.
  EXPECT_TRUE(shell::panel_open.load());
  EXPECT_TRUE(backend->view("panel")->visible);
  // The slide's thread sleeps in this test's clock from now on.
  ASSERT_TRUE(backend->pump_until([&] { return clock.sleepers() == 1; }));

  off_main([&] { run_shortcut_action(app, A::Activate); });
  EXPECT_FALSE(shell::panel_open.load());
  // The second sleeper is the thread started by the closing press.
  ASSERT_TRUE(backend->pump_until([&] { return clock.sleepers() == 2; }));

  // The panel-state events must follow the presses in order: true for the opening, then false for
  // the closing.
  std::vector<host::Json> states;
  for (const auto& e : backend->emitted())
    if (e.event == "panel-state") states.push_back(e.payload);
  EXPECT_EQ(states, (std::vector<host::Json>{true, false}));
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"shortcut: Activate", "shortcut: Activate"}));
}

// The failure text, "panel view missing", comes from the shell and differs from the "panel
// missing" that the other actions log.
TEST_F(RunShortcutAction, ActivateWithoutAPanelLogsTheShellsText) {
  backend->remove_view("panel");
  LogCapture log;
  off_main([&] { run_shortcut_action(app, A::Activate); });
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"shortcut: Activate", "shortcut Activate failed: panel view missing"}));
}

// ---------------------------------------------------------------------------------------------
// The keys in the panel.

const std::string kPushed =
    R"(window.__obDesktopKeys = {"activate":"Alt+1","analyze":"","visibility":"Ctrl+F2"}; window.dispatchEvent(new Event("focus"));)";

struct PanelKeys : FakeApp {
  void SetUp() override {
    FakeApp::SetUp();
    // The cached record is the one that kPushed spells out.
    cache_keys(Keys{"Alt+1", "", "Ctrl+F2"});
  }
  const base::Url page = *base::parse_url("chrome-extension://hjbaemnkpcfgoildhjbaemnkpcfgoild/popup/popup.html");
};

TEST_F(PanelKeys, AFinishedLoadGetsTheCurrentRecordAndAFocusEvent) {
  // A load that has only started pushes nothing; only the Finished phase triggers the push.
  on_panel_page_load(app, host::View(app, "panel"), page, host::PageLoadPhase::Started);
  EXPECT_TRUE(backend->ops().empty());
  on_panel_page_load(app, host::View(app, "panel"), page, host::PageLoadPhase::Finished);
  // The push is a single eval: the keys assignment, followed by a focus event dispatched on the
  // page's window.
  EXPECT_EQ(backend->ops(), (std::vector<Op>{{"eval_in_view", "panel", kPushed, ""}}));
}

TEST_F(PanelKeys, APushThatCannotBeDeliveredIsSilent) {
  LogCapture log;
  backend->fail_next("eval_in_view", "view is gone");
  // The first push reaches the backend and fails there. The second finds no panel and makes no
  // call at all. Neither one logs.
  push_keys_to_panel(app);
  backend->remove_view("panel");
  push_keys_to_panel(app);
  EXPECT_EQ(log.messages(), std::vector<std::string>{});
  EXPECT_EQ(backend->ops(), (std::vector<Op>{{"eval_in_view", "panel", kPushed, "view is gone"}}));
}

}  // namespace
}  // namespace shortcuts
