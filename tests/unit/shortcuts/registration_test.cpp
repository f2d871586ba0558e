// Registration of the hotkeys, the focus watcher that switches them, and the press handler.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/thread.h"
#include "fake_app.h"
#include "shortcuts/actions.h"
#include "shortcuts/editor.h"
#include "shortcuts/registration.h"

namespace shortcuts {
namespace {

using A = ShortcutAction;

std::vector<std::string> texts(const std::vector<host::Hotkey>& hotkeys) {
  std::vector<std::string> out;
  for (const auto& h : hotkeys) out.push_back(host::fake::hotkey_code_text(h));
  return out;
}

std::vector<A> actions(const std::vector<ShortcutBinding>& table) {
  std::vector<A> out;
  for (const auto& b : table) out.push_back(b.action);
  return out;
}

const std::vector<std::string> kReservedTexts{"F5", "Ctrl+KeyR", "Alt+ArrowLeft", "Alt+ArrowRight", "Ctrl+KeyL"};
const std::vector<A> kReservedActions{A::Reload, A::Reload, A::Back, A::Forward, A::FocusAddress};

struct RegisterCase {
  std::string name;
  Keys keys;
  std::vector<std::string> user_texts;  // registered after the reserved keys
  std::vector<A> user_actions;
};

std::ostream& operator<<(std::ostream& os, const RegisterCase& c) { return os << c.name; }

struct RegisterShortcuts : FakeApp, ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterShortcuts, BindsTheReservedKeysThenTheUserKeysInOrder) {
  const RegisterCase& c = GetParam();
  cache_keys(c.keys);
  LogCapture log;
  register_shortcuts(app);
  EXPECT_EQ(log.messages(), std::vector<std::string>{});

  std::vector<std::string> want_texts = kReservedTexts;
  want_texts.insert(want_texts.end(), c.user_texts.begin(), c.user_texts.end());
  std::vector<A> want_actions = kReservedActions;
  want_actions.insert(want_actions.end(), c.user_actions.begin(), c.user_actions.end());

  const auto held = backend->registered_hotkeys();
  EXPECT_EQ(texts(held), want_texts);
  const auto table = bindings();
  EXPECT_EQ(actions(table), want_actions);
  // Each binding carries the identifier of the hotkey the service hands back with a press.
  ASSERT_EQ(table.size(), held.size());
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].id, hotkey_id(held[i])) << want_texts[i];
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegisterShortcuts,
    ::testing::Values(
        RegisterCase{"defaults", default_keys(), {"Ctrl+Shift+KeyX", "Ctrl+Shift+KeyZ"}, {A::Activate, A::Analyze}},
        RegisterCase{"all three",
                     Keys{"Ctrl+Shift+X", "Ctrl+Shift+Z", "Alt+9"},
                     {"Ctrl+Shift+KeyX", "Ctrl+Shift+KeyZ", "Alt+Digit9"},
                     {A::Activate, A::Analyze, A::Visibility}},
        RegisterCase{"empty fields left out", Keys{"", "Ctrl+Alt+F3", ""}, {"Ctrl+Alt+F3"}, {A::Analyze}},
        RegisterCase{"none", Keys{"", "", ""}, {}, {}},
        // Texts that name no key are passed over without a word.
        RegisterCase{"no key", Keys{"Ctrl+a", "Ctrl+F01", "Ctrl+"}, {}, {}}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(RegisterShortcuts, ARefusedKeyIsLoggedAndTheOthersStillRegister) {
  backend->refuse_hotkey("Ctrl+KeyR", "held by another program");
  backend->refuse_hotkey("Ctrl+Shift+KeyZ", "taken");
  LogCapture log;
  register_shortcuts(app);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"shortcut Ctrl+R: not available (held by another program)",
                                                      "shortcut Ctrl+Shift+Z: not available (taken)"}));
  EXPECT_EQ(texts(backend->registered_hotkeys()),
            (std::vector<std::string>{"F5", "Alt+ArrowLeft", "Alt+ArrowRight", "Ctrl+KeyL", "Ctrl+Shift+KeyX"}));
  EXPECT_EQ(actions(bindings()), (std::vector<A>{A::Reload, A::Back, A::Forward, A::FocusAddress, A::Activate}));
}

TEST_F(RegisterShortcuts, RegisteringAgainStartsFromScratchWithTheRecordOfThatMoment) {
  register_shortcuts(app);
  cache_keys(Keys{"Alt+1", "", ""});
  backend->take_ops();
  register_shortcuts(app);
  const auto ops = backend->ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front().kind, "unregister_all_hotkeys");
  EXPECT_EQ(texts(backend->registered_hotkeys()).back(), "Alt+Digit1");
  EXPECT_EQ(bindings().size(), 6u);
}

TEST_F(RegisterShortcuts, UnregisteringEmptiesTheTableEvenWhenTheServiceFails) {
  register_shortcuts(app);
  backend->fail_next("unregister_all_hotkeys", "service gone");
  LogCapture log;
  unregister_shortcuts(app);
  EXPECT_EQ(log.messages(), std::vector<std::string>{});
  EXPECT_TRUE(bindings().empty());
}

// ---------------------------------------------------------------------------------------------
// The focus watcher, stepped on the fake clock.

struct FocusWatcher : FakeApp {
  void SetUp() override {
    FakeApp::SetUp();
    base::spawn_detached_or_die([a = app] { focus_watch_loop(a); });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
  }

  // One pass of the watcher: the time moves on by one interval, the main thread answers its
  // question and runs what it posts; the pass ends when the watcher sleeps again.
  void pass() {
    clock.advance(kFocusPollInterval);
    ASSERT_TRUE(backend->pump_until([&] { return clock.sleepers() == 1; }));
    backend->pump_all();
  }
  std::size_t held() const { return backend->registered_hotkeys().size(); }
  // Closures that reached the main thread.
  std::size_t switches() const {
    std::size_t n = 0;
    for (const Op& op : backend->ops_of({"run_on_main_thread"})) n += op.error.empty() ? 1 : 0;
    return n;
  }
};

TEST_F(FocusWatcher, SleepsBeforeItsFirstLook) {
  EXPECT_EQ(backend->queued(), 0u);
  EXPECT_TRUE(backend->ops_of({"window_is_focused"}).empty());
  pass();
  EXPECT_EQ(backend->ops_of({"window_is_focused"}).size(), 1u);
  EXPECT_EQ(held(), 7u);
}

TEST_F(FocusWatcher, SwitchesTheHotkeysWhenItsDecisionChanges) {
  struct Step {
    std::string what;
    std::function<void()> change;
    bool on;               // the flag after the pass
    std::size_t held;      // hotkeys the service holds after the pass
    std::size_t switches;  // posts to the main thread so far
  };
  const std::vector<Step> steps{
      {"focused", [] {}, true, 7, 1},
      {"nothing changed", [] {}, true, 7, 1},
      {"focus lost", [&] { backend->set_window_focused("main", false); }, false, 0, 2},
      {"still unfocused", [] {}, false, 0, 2},
      {"focus back", [&] { backend->set_window_focused("main", true); }, true, 7, 3},
      {"editor opens", [] { shortcut_editor_open = true; }, false, 0, 4},
      {"editor closes", [] { shortcut_editor_open = false; }, true, 7, 5},
      {"window gone", [&] { backend->remove_window("main"); }, false, 0, 6},
      {"window back",
       [&] {
         backend->add_window("main", {1280, 860}, 1.0, true);
       },
       true, 7, 7},
      {"focus query fails", [&] { backend->fail_next("window_is_focused", "no answer"); }, false, 0, 8},
      {"query answers again", [] {}, true, 7, 9},
      // A post the loop refuses is dropped; the flag keeps the new decision, so the hotkeys stay
      // as they were until the decision changes again.
      {"post refused",
       [&] {
         backend->set_window_focused("main", false);
         backend->fail_next("run_on_main_thread", "the main loop has ended");
       },
       false, 7, 9},
      {"no second attempt", [] {}, false, 7, 9},
      {"focus back after refusal", [&] { backend->set_window_focused("main", true); }, true, 7, 10},
  };
  for (const Step& step : steps) {
    step.change();
    pass();
    EXPECT_EQ(shortcuts_registered.load(), step.on) << step.what;
    EXPECT_EQ(held(), step.held) << step.what;
    EXPECT_EQ(bindings().size(), step.held) << step.what;
    EXPECT_EQ(switches(), step.switches) << step.what;
  }
}

// A session without a hotkey service (no X11 display): the host has said so once at start, and the
// focus changes that follow ask the service for nothing and log nothing.
TEST_F(FocusWatcher, WithoutAHotkeyServiceFocusChangesRegisterNothingAndSayNothing) {
  backend->set_hotkeys_unavailable("global shortcuts unavailable");
  LogCapture log;
  for (bool focused : {true, false, true, false, true}) {
    backend->set_window_focused("main", focused);
    pass();
    EXPECT_EQ(shortcuts_registered.load(), focused);
  }
  EXPECT_EQ(switches(), 5u);
  EXPECT_TRUE(backend->ops_of({"register_hotkey"}).empty());
  EXPECT_TRUE(bindings().empty());
  EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// A key another program holds (another copy of this program, say, that has not yet let go of it) is
// asked for again at the watcher's next passes while the hotkeys stay on, and reported once until
// the service accepts it.
TEST_F(FocusWatcher, ARefusedKeyIsTriedAgainOnEachPassUntilAcceptedAndReportedOnce) {
  const std::string kLine = "shortcut Ctrl+Shift+X: not available (another program holds it)";
  const auto attempts = [&] {
    std::size_t n = 0;
    for (const Op& op : backend->ops_of({"register_hotkey"})) n += op.args == "Ctrl+Shift+KeyX" ? 1 : 0;
    return n;
  };
  struct Step {
    std::string what;
    std::function<void()> change;
    std::size_t held;      // hotkeys the service holds after the pass
    std::size_t attempts;  // registrations of Ctrl+Shift+X asked for so far
    bool reported;         // the pass logged its "not available" line
  };
  const std::vector<Step> steps{
      {"focused, the key held elsewhere",
       [&] { backend->refuse_hotkey("Ctrl+Shift+KeyX", "another program holds it"); }, 6, 1, true},
      {"tried again", [] {}, 6, 2, false},
      {"and again", [] {}, 6, 3, false},
      // Off, nothing is asked for; on again, the registration from scratch meets the refusal anew
      // but does not report it again.
      {"focus lost", [&] { backend->set_window_focused("main", false); }, 0, 3, false},
      {"still unfocused", [] {}, 0, 3, false},
      {"focus back", [&] { backend->set_window_focused("main", true); }, 6, 4, false},
      {"editor opens", [] { shortcut_editor_open = true; }, 0, 4, false},
      {"editor still open", [] {}, 0, 4, false},
      {"editor closes", [] { shortcut_editor_open = false; }, 6, 5, false},
      {"the key is free", [&] { backend->allow_hotkey("Ctrl+Shift+KeyX"); }, 7, 6, false},
      {"nothing left to try", [] {}, 7, 6, false},
      // Accepted once, a later refusal is news again.
      {"focus lost again", [&] { backend->set_window_focused("main", false); }, 0, 6, false},
      {"focus back, the key held again",
       [&] {
         backend->set_window_focused("main", true);
         backend->refuse_hotkey("Ctrl+Shift+KeyX", "another program holds it");
       },
       6, 7, true},
      {"tried again, quietly", [] {}, 6, 8, false},
  };
  for (const Step& step : steps) {
    LogCapture log;
    step.change();
    pass();
    EXPECT_EQ(held(), step.held) << step.what;
    EXPECT_EQ(bindings().size(), step.held) << step.what;
    EXPECT_EQ(attempts(), step.attempts) << step.what;
    EXPECT_EQ(log.messages(), step.reported ? std::vector<std::string>{kLine} : std::vector<std::string>{})
        << step.what;
  }
  // The key that comes late is bound to its action like the others.
  backend->allow_hotkey("Ctrl+Shift+KeyX");
  pass();
  EXPECT_EQ(actions(bindings()),
            (std::vector<A>{A::Reload, A::Reload, A::Back, A::Forward, A::FocusAddress, A::Analyze, A::Activate}));
}

TEST_F(FocusWatcher, ASwitchOnPostedJustBeforeTheEditorOpensLeavesTheHotkeysOff) {
  clock.advance(kFocusPollInterval);
  ASSERT_TRUE(backend->wait_for_posts(1));  // the switch on, decided with the editor closed
  ASSERT_TRUE(show_shortcuts(app, {}));
  backend->pump_all();
  EXPECT_EQ(switches(), 1u);
  EXPECT_EQ(held(), 0u);
  EXPECT_TRUE(bindings().empty());

  // While the editor stays open nothing comes back; once it has closed the next pass switches on.
  pass();
  EXPECT_EQ(held(), 0u);
  ASSERT_TRUE(close_shortcuts(app));
  pass();
  EXPECT_EQ(held(), 7u);
}

// ---------------------------------------------------------------------------------------------
// Presses.

struct Presses : FakeApp {
  void SetUp() override {
    FakeApp::SetUp();
    backend->set_hotkey_handler(on_global_shortcut);
    cache_keys(Keys{"Ctrl+Shift+X", "Ctrl+Shift+Z", "Alt+V"});
    register_shortcuts(app);
    backend->take_ops();
  }
  std::size_t cycles() const {
    std::size_t n = 0;
    for (const Op& op : backend->ops_of({"eval_in_view"}))
      if (op.label == "panel" && op.args == kVisibilityScript) ++n;
    return n;
  }
};

TEST_F(Presses, EachPressRunsItsActionOnAThreadOfItsOwn) {
  LogCapture log;
  ASSERT_TRUE(backend->press_hotkey("Alt+KeyV", host::HotkeyState::Pressed));
  ASSERT_TRUE(backend->press_hotkey("Alt+KeyV", host::HotkeyState::Pressed));
  // Run on the main thread, the action would have taken effect before the handler returned.
  EXPECT_TRUE(backend->ops().empty());
  ASSERT_TRUE(backend->wait_for_posts(2));
  backend->pump_all();
  EXPECT_EQ(cycles(), 2u);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"shortcut: Visibility", "shortcut: Visibility"}));
}

TEST_F(Presses, ReleasesAndUnknownHotkeysDoNothing) {
  ASSERT_TRUE(backend->press_hotkey("Alt+KeyV", host::HotkeyState::Released));
  host::Hotkey unknown = *host::parse_hotkey_text("Alt+W");
  on_global_shortcut(app, unknown, host::HotkeyState::Pressed);
  // A press that arrives after the table was emptied finds nothing either.
  const host::Hotkey visibility = *host::parse_hotkey_text("Alt+V");
  {
    auto& table = shortcut_id_table();
    std::lock_guard guard(table.lock);
    table.bindings.clear();
  }
  on_global_shortcut(app, visibility, host::HotkeyState::Pressed);

  // One real press afterwards: once its action is in, nothing else has come.
  register_shortcuts(app);
  backend->take_ops();
  on_global_shortcut(app, visibility, host::HotkeyState::Pressed);
  ASSERT_TRUE(backend->wait_for_posts(1));
  backend->pump_all();
  EXPECT_EQ(cycles(), 1u);
  EXPECT_EQ(backend->queued(), 0u);
}

// The binding table's identifier is the modifiers above the key code, so that no two combinations
// share one.
TEST(HotkeyId, IsTheModifiersAboveTheKeyCode) {
  const std::pair<const char*, uint32_t> table[] = {{"F5", 0},
                                                    {"Ctrl+R", host::kCtrl},
                                                    {"Alt+Left", host::kAlt},
                                                    {"Ctrl+Shift+X", host::kCtrl | host::kShift},
                                                    {"Ctrl+Alt+Shift+F12", host::kCtrl | host::kAlt | host::kShift},
                                                    {"Alt+7", host::kAlt}};
  for (const auto& [text, modifiers] : table) {
    const auto hotkey = host::parse_hotkey_text(text);
    ASSERT_TRUE(hotkey.has_value()) << text;
    EXPECT_EQ(hotkey_id(*hotkey), (modifiers << 16) | hotkey->key_code) << text;
  }
}

TEST(HotkeyId, TellsEveryCombinationApart) {
  const auto a = host::parse_hotkey_text("Ctrl+Shift+X");
  const auto b = host::parse_hotkey_text("Ctrl+X");
  const auto c = host::parse_hotkey_text("Ctrl+Shift+Z");
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(hotkey_id(*a), hotkey_id(*b));
  EXPECT_NE(hotkey_id(*a), hotkey_id(*c));
  EXPECT_EQ(hotkey_id(*a), hotkey_id(*host::parse_hotkey_text("Shift+Ctrl+X")));
}

}  // namespace
}  // namespace shortcuts
