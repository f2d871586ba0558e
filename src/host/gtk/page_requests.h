#pragma once
// What the user asks of a view in place of its page: a new address, the same page again, or a step
// through the pages it has shown. Carried out in the view's web process as it is, or, once a web
// process that stopped answering has been ended, from where the request led while it still lived:
// the ended process takes the engine's current address with it.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <variant>

#include "host/glib/gobject.h"
#include "host/host.h"

namespace host::gtk {

struct ReloadPage {};
using PageRequest = std::variant<Url, ReloadPage, HistoryStep>;

// The request as a log line names it: "go to example.com", "reload", "go back", "go forward".
std::string describe(const PageRequest& request);

void carry_out(WebKitWebView* view, const PageRequest& request);

// Where a request leads: an address, or an entry of the view's back-forward list.
struct Destination {
  std::optional<Url> address;
  glib::Owned<WebKitBackForwardListItem> entry;
};

// Where the request leads from the page the view shows, `committed`; none when it leads nowhere (a
// step with no page that way, a reload before any page committed).
std::optional<Destination> destination_of(WebKitWebView* view, const PageRequest& request,
                                          const std::optional<Url>& committed);
void go_to(WebKitWebView* view, const Destination& destination);

}  // namespace host::gtk
