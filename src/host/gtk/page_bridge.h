#pragma once
// The page side of page commands and events, and the host's reading of what a page sends.
//
// Every view gets the bridge script at document start in its main frame. It defines
// `window.__obDesktopHost` (invoke, listen, unlisten, emit, emitTo) over the WebKit script-message
// channel `kChannelName`, which answers each message once. Only a view that some grant names has
// the channel. A message is a JSON text {"cmd": name, "args": {...}}; the host answers with the
// JSON text of the value, or with an error whose message the bridge turns into the rejection text.

#include <cstddef>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host::gtk {

inline constexpr const char* kChannelName = "obDesktopHost";

// Larger messages from a granted view are refused from their length, before they are copied or
// parsed. Every command but one carries a few short texts (colours, accelerators, a theme or menu
// action); `nav_go` carries what was typed or pasted into the address field, and this leaves room for
// far longer addresses than web servers take, while parsing it costs the main thread a few ms.
inline constexpr std::size_t kMaxPageMessageBytes = 1 << 20;

// How much of a message from a view without grants the host reads: enough for the command's name,
// which its refusal names.
inline constexpr std::size_t kPageMessageHeadLength = 256;

struct PageMessage {
  std::string command;
  Json args;  // always an object
};

// What a page sent, or the error text it is refused with. `text` is the whole message, read by its
// byte length; it is parsed with a bound on its nesting.
Result<PageMessage> parse_page_message(std::string_view text);

// The refusal of a message from `view_label`, a view that no grant admits, judged by the head of the
// message alone: the command named at its start, as the bridge writes it ({"cmd":"name",...}), or
// the view when the head names none.
std::string unread_refusal(std::string_view head, std::string_view view_label);

// The script that defines the page-side interface of the view `view_label`. A view that no grant
// names gets no channel: its page refuses every call itself, with the host's refusal text, and its
// messages never reach the host.
std::string page_bridge_script(std::string_view view_label);

// The script that hands one event to the page's listeners of `event`, in the page's main world.
std::string dispatch_script(std::string_view event, const Json& payload);

}  // namespace host::gtk
