/*
 * Turns a PageRequest into log text, into an engine call on the view, or into a Destination that
 * go_to can replay later. Each function tests the Url alternative first, then ReloadPage, and
 * reads whatever remains as a HistoryStep. The std::get in that last branch therefore relies on
 * the variant holding just these three alternatives.
 */
#include "host/gtk/page_requests.h"

namespace host::gtk {

// An address with no host is named by its scheme alone.
std::string describe(const PageRequest& request) {
  if (const Url* address = std::get_if<Url>(&request))
    return "go to " + (address->has_host() ? address->hostname() : address->scheme());
  if (std::holds_alternative<ReloadPage>(request)) return "reload";
  return std::get<HistoryStep>(request) == HistoryStep::Back ? "go back" : "go forward";
}

void carry_out(WebKitWebView* view, const PageRequest& request) {
  if (const Url* address = std::get_if<Url>(&request)) {
    webkit_web_view_load_uri(view, address->href().c_str());
  } else if (std::holds_alternative<ReloadPage>(request)) {
    webkit_web_view_reload(view);
  } else if (std::get<HistoryStep>(request) == HistoryStep::Back) {
    webkit_web_view_go_back(view);
  } else {
    webkit_web_view_go_forward(view);
  }
}

// A reload resolves to the caller's committed address, never the engine's current one. A history
// step holds a retained back-forward entry, so the result stays usable after the view's own state
// is lost.
std::optional<Destination> destination_of(WebKitWebView* view, const PageRequest& request,
                                          const std::optional<Url>& committed) {
  if (const Url* address = std::get_if<Url>(&request)) return Destination{*address, nullptr};
  if (std::holds_alternative<ReloadPage>(request)) {
    if (!committed) return std::nullopt;
    return Destination{*committed, nullptr};
  }
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
  WebKitBackForwardListItem* entry = std::get<HistoryStep>(request) == HistoryStep::Back
                                         ? webkit_back_forward_list_get_back_item(list)
                                         : webkit_back_forward_list_get_forward_item(list);
  if (!entry) return std::nullopt;
  return Destination{std::nullopt, glib::retain(entry)};
}

void go_to(WebKitWebView* view, const Destination& destination) {
  // The entry takes precedence over the address; a Destination with neither does nothing.
  if (destination.entry) {
    webkit_web_view_go_to_back_forward_list_item(view, destination.entry.get());
  } else if (destination.address) {
    webkit_web_view_load_uri(view, destination.address->href().c_str());
  }
}

}  // namespace host::gtk
