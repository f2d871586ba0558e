#pragma once
// The global-shortcut service on X11: passive key grabs on the root window of a GDK display. For the
// host layer only; application code reaches it through host.h.
//
// Every call belongs on the thread that made the service, the thread of GDK's main loop (debug and
// sanitizer builds check it); the handler is called there.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gdk/gdk.h>

#include "base/result.h"
#include "base/thread_check.h"
#include "host/glib/gobject.h"
#include "host/host.h"

namespace host::hotkeys {

class X11HotkeyService final : public HotkeyService {
 public:
  using Handler = std::function<void(const Hotkey&, HotkeyState)>;

  // A service on `display`, which must be an X11 display.
  static base::Result<std::unique_ptr<X11HotkeyService>> create(GdkDisplay* display);
  ~X11HotkeyService() override;
  X11HotkeyService(const X11HotkeyService&) = delete;
  X11HotkeyService& operator=(const X11HotkeyService&) = delete;

  // Grabs the combination, whatever the state of Caps Lock and Num Lock. When another client holds
  // it, the error says "… is not available" and names the combination; nothing stays grabbed then.
  base::Status register_hotkey(const Hotkey& hotkey) override;
  // Releases every grab this service holds.
  base::Status unregister_all() override;
  // Receives one Pressed per press of a registered combination (a held key does not repeat it) and
  // one Released when its key goes up.
  void set_handler(Handler handler);

 private:
  struct Grab {
    Hotkey hotkey;
    unsigned keycode;
    unsigned modifiers;           // X modifier mask, without lock modifiers
    std::vector<unsigned> locks;  // the lock masks it was grabbed with, each on top of `modifiers`
  };
  explicit X11HotkeyService(GdkDisplay* display);
  static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  GdkFilterReturn handle(void* xevent);
  // The X modifier masks of the modifiers hotkeys use and of Num Lock, from the current keyboard map.
  void read_modifier_masks();
  unsigned x_modifiers(uint32_t modifiers) const;
  std::vector<unsigned> lock_combinations() const;

  glib::Owned<GdkDisplay> display_;
  // X and GDK are the main thread's: grabs are taken and released there only.
  base::ThreadChecker main_thread_;
  unsigned long root_ = 0;
  unsigned alt_mask_ = 0, super_mask_ = 0, num_lock_mask_ = 0;
  std::vector<Grab> grabs_;
  // Keycode -> the hotkey whose press is under way. A press of a key listed here is auto-repeat.
  std::map<unsigned, Hotkey> pressed_;
  Handler handler_;
};

}  // namespace host::hotkeys
