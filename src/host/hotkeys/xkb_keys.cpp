#include "host/hotkeys/xkb_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#undef Status  // Xlib's macro would replace base::Status in the headers below

#include <cstring>
#include <string_view>

#include "host/hotkeys/key_codes.h"

namespace host::hotkeys {
namespace {

std::string_view key_name_view(const char* name) { return {name, strnlen(name, XkbKeyNameLength)}; }

}  // namespace

std::optional<unsigned> x_keycode_of(Display* display, uint32_t key_code) {
  const auto wanted = xkb_key_name(key_code);
  if (!wanted) return std::nullopt;
  XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd);
  if (!xkb) return std::nullopt;
  std::optional<unsigned> found;
  if (XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, xkb) == Success && xkb->names && xkb->names->keys) {
    auto find_real = [&](std::string_view name) -> std::optional<unsigned> {
      for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
        if (key_name_view(xkb->names->keys[kc].name) == name) return static_cast<unsigned>(kc);
      }
      return std::nullopt;
    };
    // A keyboard description may name a key only through an alias of the name we know it by.
    found = find_real(*wanted);
    for (int i = 0; !found && i < xkb->names->num_key_aliases; ++i) {
      const XkbKeyAliasRec& alias = xkb->names->key_aliases[i];
      if (key_name_view(alias.alias) == *wanted) found = find_real(key_name_view(alias.real));
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  return found;
}

}  // namespace host::hotkeys
