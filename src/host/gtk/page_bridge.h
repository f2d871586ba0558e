#pragma once
// The page side of page commands and events, and the host's reading of what a page sends.
//
// Every view gets the bridge script at document start in its main frame. It defines
// `window.__obDesktopHost` (invoke, listen, unlisten, emit, emitTo) over the WebKit script-message
// channel `kChannelName`, which answers each message once. A message is a JSON text
// {"cmd": name, "args": {...}}; the host answers with the JSON text of the value, or with an error
// whose message the bridge turns into the rejection text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host::gtk {

inline constexpr const char* kChannelName = "obDesktopHost";

// Larger messages are refused unread; a page command's arguments are a few short texts.
inline constexpr std::size_t kMaxPageMessageBytes = 1 << 20;

struct PageMessage {
  std::string command;
  Json args;  // always an object
};

// What a page sent, or the error text it is refused with.
Result<PageMessage> parse_page_message(std::string_view text);

// The script that defines the page-side interface.
const std::string& bridge_script();

// The script that hands one event to the page's listeners of `event`, in the page's main world.
std::string dispatch_script(std::string_view event, const Json& payload);

// Whether a committed address lies on the own origin (obrinthal://app).
bool is_own_origin(const std::optional<Url>& committed);

// JSON text for the page: invalid UTF-8 is replaced, everything outside ASCII is escaped so the
// text is safe inside a script.
std::string json_text(const Json& value);

}  // namespace host::gtk
