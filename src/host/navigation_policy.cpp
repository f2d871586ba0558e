#include "host/navigation_policy.h"

#include "host/own_pages.h"

namespace host {
namespace {

// Scheme, host and port: the origin an extension page stays on. The URL module gives
// chrome-extension addresses an opaque origin, so the parts are compared themselves.
bool same_origin_as(const Url& address, const Url& first_page) {
  return address.has_host() && address.scheme() == first_page.scheme() && address.host() == first_page.host();
}

bool web_view_allows(const Navigation& navigation) {
  if (navigation.to.scheme() != kOwnScheme) return true;
  switch (navigation.cause) {
    case NavigationCause::Host:
    case NavigationCause::Reload:
    case NavigationCause::History:
    case NavigationCause::Response:
      // The program's own choice, or a page the view has shown already.
      return true;
    case NavigationCause::Redirect:
      // Own pages never redirect; a server that sends the view to one is no own page.
      return false;
    case NavigationCause::Link:
    case NavigationCause::Form:
    case NavigationCause::Other:
    case NavigationCause::NewWindow: return navigation.from && is_own_origin(*navigation.from);
  }
  return false;
}

}  // namespace

bool navigation_allowed(ViewKind kind, const Url& first_page, const Navigation& navigation) {
  switch (kind) {
    case ViewKind::Web: return web_view_allows(navigation);
    case ViewKind::OwnPage:
    case ViewKind::ExtensionPage:
      // The program's loads are its own choice, a reload shows what is there, and a new window is
      // no navigation of the view: its new-window handler decides.
      if (navigation.cause == NavigationCause::Host || navigation.cause == NavigationCause::Reload ||
          navigation.cause == NavigationCause::NewWindow)
        return true;
      return kind == ViewKind::OwnPage ? is_own_origin(navigation.to) : same_origin_as(navigation.to, first_page);
  }
  return false;
}

bool takes_dropped_links(ViewKind kind) { return kind == ViewKind::Web; }

std::string navigation_refusal(std::string_view view_label, const Url& to) {
  return "view " + std::string(view_label) + ": navigation to " + to.href() + " refused";
}

}  // namespace host
