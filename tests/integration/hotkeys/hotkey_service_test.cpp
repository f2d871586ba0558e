// The X11 global-shortcut service on a real X server, its keys pressed through XTest with xdotool.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro would replace base::Status in the headers below

#include "host/hotkeys/hotkey_service.h"
#include "host/hotkeys/key_codes.h"
#include "host/hotkeys/xkb_keys.h"

namespace host::hotkeys {
namespace {

// Looks the key name up in the key table, so it must be a name the table knows; the name is also
// stored as the hotkey's third field.
Hotkey hk(uint32_t modifiers, const char* code) { return Hotkey{modifiers, *key_code_from_name(code), code}; }

// One handler callback as the test saw it; tests compare whole vectors of these, so both the order
// and the number of presses and releases count.
struct Seen {
  Hotkey hotkey;
  HotkeyState state;
  bool operator==(const Seen& o) const { return hotkey == o.hotkey && state == o.state; }
};

// Lets gtest print a mismatched Seen as the hotkey's text plus "pressed" or "released".
void PrintTo(const Seen& s, std::ostream* os) {
  *os << hotkey_text(s.hotkey) << (s.state == HotkeyState::Pressed ? " pressed" : " released");
}

Seen pressed(const Hotkey& h) { return {h, HotkeyState::Pressed}; }
Seen released(const Hotkey& h) { return {h, HotkeyState::Released}; }

class HotkeyServiceTest : public ::testing::Test {
 protected:
  // GDK is opened once for the whole suite; without a reachable X display every test stops here.
  static void SetUpTestSuite() { ASSERT_TRUE(gdk_init_check(nullptr, nullptr)); }

  void SetUp() override {
    display = gdk_display_get_default();
    ASSERT_NE(display, nullptr);
    xdpy = GDK_DISPLAY_XDISPLAY(display);
    root = DefaultRootWindow(xdpy);
    // Auto-repeat must be on so a held key produces repeated KeyPress events, which the held-key
    // tests count.
    XAutoRepeatOn(xdpy);
    // Added before the service's own filter, so it sees every key event first.
    gdk_window_add_filter(nullptr, &HotkeyServiceTest::count_raw_presses, this);
    // The service is created on the same GDK display after the counting filter is in place, and
    // each callback it makes is appended to seen.
    auto created = X11HotkeyService::create(display);
    ASSERT_TRUE(created.ok()) << created.error_text();
    service = std::move(*created);
    service->set_handler([this](const Hotkey& h, HotkeyState s) { seen.push_back({h, s}); });
  }

  void TearDown() override {
    // The service is destroyed before the counting filter is removed and before the locks are
    // reset.
    service.reset();
    gdk_window_remove_filter(nullptr, &HotkeyServiceTest::count_raw_presses, this);
    // Leave no lock on and no key down for the next test.
    set_locks(0);
    pump_idle();
  }

  // Counts raw KeyPress events for watched_keycode, auto-repeats included, and always returns
  // GDK_FILTER_CONTINUE so each event still reaches the service's filter.
  static GdkFilterReturn count_raw_presses(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    auto* test = static_cast<HotkeyServiceTest*>(self);
    const XEvent* e = static_cast<const XEvent*>(xevent);
    if (e->type == KeyPress && e->xkey.keycode == test->watched_keycode) ++test->raw_presses;
    return GDK_FILTER_CONTINUE;
  }

  // The ASSERT inside a helper only returns from the helper, so a failed xdotool run marks the
  // test failed but the calling test goes on.
  static void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

  // Runs the main loop until `done` holds; the limit only keeps a broken run from hanging.
  bool pump_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      // Flushes the requests and waits for the server, so events it produced are queued before
      // GLib dispatches them.
      XSync(xdpy, False);
      // When nothing was ready to dispatch, sleeps 2 ms rather than spinning until the next event
      // or the deadline.
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Dispatches, without blocking, every event already queued after a sync, and stops at the first
  // iteration that finds nothing to do.
  void pump_idle() {
    XSync(xdpy, False);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Tests wait for this because a release is the last callback a single key stroke produces.
  bool has_released(const Hotkey& h) {
    for (const Seen& s : seen) {
      if (s == released(h)) return true;
    }
    return false;
  }

  // Reads the core keyboard's XKB state; the locked modifiers are the bits Caps Lock and Num Lock
  // turn on.
  unsigned locked_modifiers() {
    XkbStateRec state{};
    XkbGetState(xdpy, XkbUseCoreKbd, &state);
    return state.locked_mods;
  }

  // Toggles Caps Lock and Num Lock until exactly the locks in `mask` are on.
  void set_locks(unsigned mask) {
    // Num Lock has no fixed mask bit, so XKB is asked which modifier it maps to; the result is 0
    // when it maps to none.
    const unsigned num = XkbKeysymToModifiers(xdpy, XK_Num_Lock);
    const std::pair<unsigned, const char*> locks[] = {{LockMask, "Caps_Lock"}, {num, "Num_Lock"}};
    for (auto [bit, key] : locks) {
      // Only a lock whose state differs from mask is toggled; for example, with only Num Lock on
      // and mask LockMask, Caps_Lock and then Num_Lock are pressed. After each press the loop
      // waits for XKB to report the new state.
      if (((locked_modifiers() & bit) != 0) != ((mask & bit) != 0)) {
        xdotool(std::string("key ") + key);
        EXPECT_TRUE(pump_until([&] { return ((locked_modifiers() & bit) != 0) == ((mask & bit) != 0); })) << key;
      }
    }
  }

  // Maps a key-table name to this server's X keycode; both the name lookup and the keycode lookup
  // must succeed.
  KeyCode keycode(const char* code) { return static_cast<KeyCode>(*x_keycode_of(xdpy, *key_code_from_name(code))); }

  GdkDisplay* display = nullptr;
  Display* xdpy = nullptr;
  ::Window root = 0;
  std::unique_ptr<X11HotkeyService> service;
  std::vector<Seen> seen;
  // 0 matches no X keycode, since X keycodes start at 8, so the raw counter counts nothing until a
  // test sets this.
  unsigned watched_keycode = 0;
  int raw_presses = 0;
};

// A second X client of its own, to hold grabs the service must respect.
class OtherClient {
 public:
  // Opens a second connection to the default display, so any grab made through it belongs to a
  // different X client.
  OtherClient() : display_(gdk_display_open(nullptr)) {}
  ~OtherClient() {
    if (display_) gdk_display_close(display_);
  }
  bool ok() const { return display_ != nullptr; }
  // Whether this client could grab the key with exactly these modifiers.
  bool grab(KeyCode key, unsigned modifiers) {
    Display* d = GDK_DISPLAY_XDISPLAY(display_);
    gdk_x11_display_error_trap_push(display_);
    XGrabKey(d, key, modifiers, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    // A conflicting XGrabKey fails with BadAccess only when the server answers; popping the trap
    // syncs and returns the error code, so 0 means the grab was taken.
    return gdk_x11_display_error_trap_pop(display_) == 0;
  }
  void ungrab_all() {
    Display* d = GDK_DISPLAY_XDISPLAY(display_);
    // AnyKey with AnyModifier releases every key grab this connection holds on its root window.
    XUngrabKey(d, AnyKey, AnyModifier, DefaultRootWindow(d));
    XSync(d, False);
  }

 private:
  GdkDisplay* display_;
};

struct PressCase {
  uint32_t modifiers;
  const char* code;
  // The same combination as modifiers and code, in xdotool's own syntax.
  const char* keys;  // as xdotool names them
};

class PressEachCombination : public HotkeyServiceTest, public ::testing::WithParamInterface<PressCase> {};

// One stroke must give exactly one press and one release; then two strokes in a single xdotool
// call must give two complete pairs in order.
TEST_P(PressEachCombination, FiresOncePerPressAndReportsTheRelease) {
  const Hotkey h = hk(GetParam().modifiers, GetParam().code);
  ASSERT_TRUE(service->register_hotkey(h).ok());
  xdotool(std::string("key ") + GetParam().keys);
  ASSERT_TRUE(pump_until([&] { return has_released(h); }));
  EXPECT_EQ(seen, (std::vector<Seen>{pressed(h), released(h)}));

  seen.clear();
  xdotool(std::string("key ") + GetParam().keys + " " + GetParam().keys);
  ASSERT_TRUE(pump_until([&] { return seen.size() >= 4; }));
  // Drains whatever is still pending after the fourth callback, so a fifth, unwanted callback
  // would show up in the comparison.
  pump_idle();
  EXPECT_EQ(seen, (std::vector<Seen>{pressed(h), released(h), pressed(h), released(h)}));
}

// The cases cover no modifier and one, two and three modifiers, on letter, digit, arrow and
// function keys.
INSTANTIATE_TEST_SUITE_P(Table, PressEachCombination,
                         ::testing::Values(PressCase{kCtrl | kShift, "KeyX", "ctrl+shift+x"}, PressCase{0, "F5", "F5"},
                                           PressCase{kAlt, "ArrowLeft", "alt+Left"},
                                           PressCase{kCtrl, "Digit1", "ctrl+1"},
                                           PressCase{kCtrl | kAlt | kShift, "F12", "ctrl+alt+shift+F12"}));

TEST_F(HotkeyServiceTest, AKeyStillFiresWhileLocksAreOn) {
  const unsigned num = XkbKeysymToModifiers(xdpy, XK_Num_Lock);
  ASSERT_NE(num, 0u);
  const Hotkey h = hk(kCtrl | kShift, "KeyX");
  ASSERT_TRUE(service->register_hotkey(h).ok());
  // Num Lock alone, Caps Lock alone, then both: under each lock state the combination must still
  // be recognised.
  const unsigned locks[] = {num, LockMask, num | LockMask};
  for (unsigned mask : locks) {
    set_locks(mask);
    // Checks the locks really took effect before pressing, so a failure further on points at the
    // service.
    ASSERT_EQ(locked_modifiers() & (num | LockMask), mask);
    seen.clear();
    xdotool("key ctrl+shift+x");
    ASSERT_TRUE(pump_until([&] { return has_released(h); })) << "locks " << mask;
    EXPECT_EQ(seen, (std::vector<Seen>{pressed(h), released(h)})) << "locks " << mask;
  }
}

TEST_F(HotkeyServiceTest, AHeldCombinationFiresOnceUntilReleased) {
  const Hotkey h = hk(kCtrl | kShift, "KeyX");
  ASSERT_TRUE(service->register_hotkey(h).ok());
  // The raw counter watches the X keycode of X, so it counts the server's auto-repeated presses.
  watched_keycode = keycode("KeyX");
  xdotool("keydown ctrl+shift+x");
  // The server repeats the held key; wait until it has, several times.
  ASSERT_TRUE(pump_until([&] { return raw_presses >= 5; }));
  xdotool("keyup ctrl+shift+x");
  ASSERT_TRUE(pump_until([&] { return has_released(h); }));
  EXPECT_EQ(seen, (std::vector<Seen>{pressed(h), released(h)}));
}

TEST_F(HotkeyServiceTest, AHeldCombinationRegisteredAgainMeanwhileDoesNotFireTwice) {
  // The focus watcher may take the hotkeys away and give them back while a key is held.
  const Hotkey h = hk(kCtrl | kShift, "KeyX");
  ASSERT_TRUE(service->register_hotkey(h).ok());
  watched_keycode = keycode("KeyX");
  xdotool("keydown ctrl+shift+x");
  ASSERT_TRUE(pump_until([&] { return !seen.empty(); }));
  // Unregistering and registering again while the key is still down.
  ASSERT_TRUE(service->unregister_all().ok());
  ASSERT_TRUE(service->register_hotkey(h).ok());
  const int before = raw_presses;
  // Waits for three more auto-repeated presses after the second registration; the handler must
  // still see only the first press.
  ASSERT_TRUE(pump_until([&] { return raw_presses >= before + 3; }));
  xdotool("keyup ctrl+shift+x");
  ASSERT_TRUE(pump_until([&] { return has_released(h); }));
  EXPECT_EQ(seen, (std::vector<Seen>{pressed(h), released(h)}));
}

TEST_F(HotkeyServiceTest, OnlyTheExactModifiersMatch) {
  const Hotkey ctrl_x = hk(kCtrl, "KeyX");
  const Hotkey ctrl_shift_x = hk(kCtrl | kShift, "KeyX");
  const Hotkey sentinel = hk(0, "F5");
  ASSERT_TRUE(service->register_hotkey(ctrl_x).ok());
  ASSERT_TRUE(service->register_hotkey(ctrl_shift_x).ok());
  ASSERT_TRUE(service->register_hotkey(sentinel).ok());

  // ctrl+shift+x must reach only ctrl_shift_x and ctrl+x only ctrl_x; ctrl+alt+x matches neither
  // registered set, so it must produce no callback.
  xdotool("key ctrl+shift+x ctrl+x ctrl+alt+x F5");
  // Events arrive in order: once the sentinel's release is here, so is everything before it.
  ASSERT_TRUE(pump_until([&] { return has_released(sentinel); }));
  EXPECT_EQ(seen, (std::vector<Seen>{pressed(ctrl_shift_x), released(ctrl_shift_x), pressed(ctrl_x), released(ctrl_x),
                                     pressed(sentinel), released(sentinel)}));
}

TEST_F(HotkeyServiceTest, ACombinationHeldByAnotherClientIsNotAvailableAndNothingStaysGrabbed) {
  OtherClient other;
  ASSERT_TRUE(other.ok());
  const KeyCode x = keycode("KeyX");
  const unsigned num = XkbKeysymToModifiers(xdpy, XK_Num_Lock);
  // The other client holds only the Caps Lock form, so the service takes some forms before it fails.
  ASSERT_TRUE(other.grab(x, ControlMask | ShiftMask | LockMask));

  const Hotkey h = hk(kCtrl | kShift, "KeyX");
  // The grab held by the other client conflicts with one of the forms the service takes, so
  // registration must be refused.
  auto refused = service->register_hotkey(h);
  ASSERT_FALSE(refused.ok());
  // The error text must name the combination as the user sees it and say that it is not available.
  EXPECT_NE(refused.error_text().find("Ctrl+Shift+X"), std::string::npos) << refused.error_text();
  EXPECT_NE(refused.error_text().find("not available"), std::string::npos) << refused.error_text();

  // The forms taken before the failure were released again.
  EXPECT_TRUE(other.grab(x, ControlMask | ShiftMask));
  EXPECT_TRUE(other.grab(x, ControlMask | ShiftMask | num));
  EXPECT_TRUE(other.grab(x, ControlMask | ShiftMask | num | LockMask));

  // Once the other client lets go, the combination is available and fires.
  other.ungrab_all();
  ASSERT_TRUE(service->register_hotkey(h).ok());
  xdotool("key ctrl+shift+x");
  ASSERT_TRUE(pump_until([&] { return has_released(h); }));
  EXPECT_EQ(seen, (std::vector<Seen>{pressed(h), released(h)}));
}

TEST_F(HotkeyServiceTest, UnregisterAllReleasesEveryGrab) {
  const Hotkey a = hk(kCtrl | kShift, "KeyX");
  const Hotkey b = hk(kAlt, "ArrowLeft");
  ASSERT_TRUE(service->register_hotkey(a).ok());
  ASSERT_TRUE(service->register_hotkey(b).ok());
  ASSERT_TRUE(service->unregister_all().ok());

  OtherClient other;
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(other.grab(keycode("KeyX"), ControlMask | ShiftMask));
  // Mod1Mask is Alt here; the LockMask form checks that the Caps Lock variant was released too.
  EXPECT_TRUE(other.grab(keycode("ArrowLeft"), Mod1Mask | LockMask));
  other.ungrab_all();

  const Hotkey sentinel = hk(0, "F5");
  ASSERT_TRUE(service->register_hotkey(sentinel).ok());
  // Only the sentinel is still registered, so the two combinations pressed before it must produce
  // no callback.
  xdotool("key ctrl+shift+x alt+Left F5");
  ASSERT_TRUE(pump_until([&] { return has_released(sentinel); }));
  EXPECT_EQ(seen, (std::vector<Seen>{pressed(sentinel), released(sentinel)}));
}

TEST_F(HotkeyServiceTest, RegisteringTheSameCombinationTwiceKeepsOneGrab) {
  const Hotkey h = hk(kCtrl | kShift, "KeyX");
  ASSERT_TRUE(service->register_hotkey(h).ok());
  // A second registration of the same combination still succeeds, yet one stroke must give only
  // one press and one release.
  ASSERT_TRUE(service->register_hotkey(h).ok());
  xdotool("key ctrl+shift+x");
  ASSERT_TRUE(pump_until([&] { return has_released(h); }));
  EXPECT_EQ(seen, (std::vector<Seen>{pressed(h), released(h)}));
}

TEST_F(HotkeyServiceTest, AKeyCodeOutsideTheTableIsAnError) {
  // Key code 0 names no key in the table.
  auto r = service->register_hotkey(Hotkey{kCtrl, 0, ""});
  EXPECT_FALSE(r.ok());
  // Creating a service needs a display; null must give an error, not a service.
  EXPECT_FALSE(X11HotkeyService::create(nullptr).ok());
}

TEST_F(HotkeyServiceTest, EveryKeyOfTheTableIsFoundOnTheServersKeyboard) {
  // The loop ends at the first code that has no name, so every code from 1 up to that point must
  // exist on this server's keyboard.
  for (uint32_t code = 1; code_name_of(code); ++code) {
    EXPECT_TRUE(x_keycode_of(xdpy, code).has_value()) << *code_name_of(code);
  }
  // Key names paired with the keysym expected at group 0, shift level 0, that is, the key without
  // Shift.
  const std::pair<const char*, KeySym> symbols[] = {
      {"KeyA", XK_a},
      {"KeyZ", XK_z},
      {"Digit1", XK_1},
      {"Digit0", XK_0},
      {"F5", XK_F5},
      {"F12", XK_F12},
      {"ArrowLeft", XK_Left},
      {"ArrowRight", XK_Right},
      {"Escape", XK_Escape},
      {"Space", XK_space},
      {"Enter", XK_Return},
      {"Backquote", XK_grave},
      {"Minus", XK_minus},
      {"Slash", XK_slash},
      {"Tab", XK_Tab},
      {"Delete", XK_Delete},
      {"NumpadAdd", XK_KP_Add},
      {"ShiftLeft", XK_Shift_L},
      {"ControlRight", XK_Control_R},
      {"PageUp", XK_Prior},
  };
  for (auto [code, symbol] : symbols) {
    const auto kc = x_keycode_of(xdpy, *key_code_from_name(code));
    ASSERT_TRUE(kc.has_value()) << code;
    EXPECT_EQ(XkbKeycodeToKeysym(xdpy, *kc, 0, 0), symbol) << code;
  }
}

}  // namespace
}  // namespace host::hotkeys
