#include "host/hotkeys/hotkey_service.h"

#include <exception>
#include <optional>
#include <string>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro would replace base::Status below

#include "base/log.h"
#include "host/hotkeys/key_codes.h"
#include "host/hotkeys/xkb_keys.h"

namespace host::hotkeys {
namespace {

Display* xdisplay(GdkDisplay* display) { return GDK_DISPLAY_XDISPLAY(display); }

unsigned modifier_of(Display* dpy, std::initializer_list<KeySym> keysyms, unsigned fallback) {
  for (KeySym sym : keysyms) {
    if (unsigned mask = XkbKeysymToModifiers(dpy, sym)) return mask;
  }
  return fallback;
}

}  // namespace

base::Result<std::unique_ptr<X11HotkeyService>> X11HotkeyService::create(GdkDisplay* display) {
  if (!display || !GDK_IS_X11_DISPLAY(display)) return base::error("global shortcuts need an X11 display");
  return std::unique_ptr<X11HotkeyService>(new X11HotkeyService(display));
}

X11HotkeyService::X11HotkeyService(GdkDisplay* display)
    : display_(glib::keep(display)), root_(DefaultRootWindow(xdisplay(display))) {
  // With detectable auto-repeat a held key sends presses only, and one release at the end, so a
  // repeat is told from a new press by the pressed state alone.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(xdisplay(display), True, &supported);
  gdk_window_add_filter(nullptr, &X11HotkeyService::on_x_event, this);
}

X11HotkeyService::~X11HotkeyService() {
  gdk_window_remove_filter(nullptr, &X11HotkeyService::on_x_event, this);
  (void)unregister_all();
}

void X11HotkeyService::set_handler(Handler handler) { handler_ = std::move(handler); }

void X11HotkeyService::read_modifier_masks() {
  Display* dpy = xdisplay(display_.get());
  alt_mask_ = modifier_of(dpy, {XK_Alt_L, XK_Alt_R, XK_Meta_L}, Mod1Mask);
  super_mask_ = modifier_of(dpy, {XK_Super_L, XK_Super_R}, Mod4Mask);
  num_lock_mask_ = modifier_of(dpy, {XK_Num_Lock}, 0);
}

unsigned X11HotkeyService::x_modifiers(uint32_t modifiers) const {
  unsigned mask = 0;
  if (modifiers & kCtrl) mask |= ControlMask;
  if (modifiers & kAlt) mask |= alt_mask_;
  if (modifiers & kShift) mask |= ShiftMask;
  if (modifiers & kSuper) mask |= super_mask_;
  return mask;
}

std::vector<unsigned> X11HotkeyService::lock_combinations() const {
  std::vector<unsigned> combos{0, LockMask};
  if (num_lock_mask_) {
    combos.push_back(num_lock_mask_);
    combos.push_back(num_lock_mask_ | LockMask);
  }
  return combos;
}

base::Status X11HotkeyService::register_hotkey(const Hotkey& hotkey) {
  base::require_main_thread(main_thread_, "registering a global shortcut");
  const std::string text = hotkey_text(hotkey);
  if (!xkb_key_name(hotkey.key_code)) return base::error(text + ": unknown key code");
  Display* dpy = xdisplay(display_.get());
  const auto keycode = x_keycode_of(dpy, hotkey.key_code);
  if (!keycode) return base::error(text + ": the keyboard has no such key");
  read_modifier_masks();
  const unsigned modifiers = x_modifiers(hotkey.modifiers);
  for (const Grab& g : grabs_) {
    // Grabbing again what this service holds would be no error, but a failure would then release it.
    if (g.keycode == *keycode && g.modifiers == modifiers) return base::ok();
  }

  const std::vector<unsigned> lock_masks = lock_combinations();
  gdk_x11_display_error_trap_push(display_.get());
  for (unsigned locks : lock_masks) {
    XGrabKey(dpy, static_cast<int>(*keycode), modifiers | locks, root_, False, GrabModeAsync, GrabModeAsync);
  }
  const int error = gdk_x11_display_error_trap_pop(display_.get());
  if (error != 0) {
    // Some of the combinations may have been taken before one failed: release them all.
    gdk_x11_display_error_trap_push(display_.get());
    for (unsigned locks : lock_masks) XUngrabKey(dpy, static_cast<int>(*keycode), modifiers | locks, root_);
    // The round trip makes the key free for others by the time this call returns.
    XSync(dpy, False);
    gdk_x11_display_error_trap_pop_ignored(display_.get());
    if (error == BadAccess) return base::error(text + " is not available: another program holds it");
    return base::error(text + " could not be grabbed (X error " + std::to_string(error) + ")");
  }
  grabs_.push_back(Grab{hotkey, *keycode, modifiers, lock_masks});
  return base::ok();
}

base::Status X11HotkeyService::unregister_all() {
  base::require_main_thread(main_thread_, "releasing the global shortcuts");
  if (grabs_.empty()) return base::ok();
  Display* dpy = xdisplay(display_.get());
  gdk_x11_display_error_trap_push(display_.get());
  for (const Grab& g : grabs_) {
    for (unsigned locks : g.locks) XUngrabKey(dpy, static_cast<int>(g.keycode), g.modifiers | locks, root_);
  }
  grabs_.clear();
  // A key held now keeps its entry in pressed_: its grab stays active until the key goes up, so its
  // release still arrives here, and a hotkey registered again meanwhile does not fire a second time.
  const int error = gdk_x11_display_error_trap_pop(display_.get());
  if (error != 0) return base::error("releasing the global shortcuts failed (X error " + std::to_string(error) + ")");
  return base::ok();
}

GdkFilterReturn X11HotkeyService::on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  // A C callback of the main loop: nothing may leave it as an exception.
  try {
    return static_cast<X11HotkeyService*>(self)->handle(xevent);
  } catch (const std::exception& e) {
    base::print_stderr(std::string("fatal error in a global shortcut handler: ") + e.what() + "\n");
  } catch (...) {
    base::print_stderr("fatal error in a global shortcut handler\n");
  }
  base::exit_process(101);
}

GdkFilterReturn X11HotkeyService::handle(void* raw) {
  const XEvent* event = static_cast<const XEvent*>(raw);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const XKeyEvent& key = event->xkey;
  if (key.window != root_) return GDK_FILTER_CONTINUE;  // our grabs report on the root window only

  auto held = pressed_.find(key.keycode);
  if (event->type == KeyRelease) {
    if (held == pressed_.end()) return GDK_FILTER_CONTINUE;
    const Hotkey hotkey = held->second;
    pressed_.erase(held);
    if (handler_) handler_(hotkey, HotkeyState::Released);
    return GDK_FILTER_REMOVE;
  }
  if (held != pressed_.end()) return GDK_FILTER_REMOVE;  // auto-repeat of a press under way

  // Caps Lock, Num Lock, the pointer buttons and the keyboard group do not take part in matching.
  const unsigned relevant = ShiftMask | ControlMask | alt_mask_ | super_mask_;
  const unsigned modifiers = key.state & relevant;
  for (const Grab& g : grabs_) {
    if (g.keycode == key.keycode && g.modifiers == modifiers) {
      const Hotkey hotkey = g.hotkey;
      pressed_.emplace(key.keycode, hotkey);
      if (handler_) handler_(hotkey, HotkeyState::Pressed);
      return GDK_FILTER_REMOVE;
    }
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace host::hotkeys
