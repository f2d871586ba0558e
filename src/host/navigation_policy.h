#pragma once
// Where a view may go: the one decision, for every host, on a navigation that a view's page, the
// engine or the program sets going, made before the navigation starts. Each refusal is logged once.

#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host {

// What set a navigation going, as far as the host can tell.
enum class NavigationCause {
  Host,       // the program's own load: a view's first page, navigate_view
  Reload,     // the page there, loaded again
  History,    // a step back or forward through the view's session history
  Link,       // a link followed
  Form,       // a form sent, or sent again
  Other,      // anything else: a script setting `location`, a dropped link, a refresh
  Redirect,   // the server's answer to a navigation sends it on to `to`
  NewWindow,  // a page asks for a new window showing `to`: a link with a target, window.open
  Response,   // the answer for the view's main document arrives, from `to`
};

struct Navigation {
  NavigationCause cause = NavigationCause::Other;
  Url to;
  // The document that asks: the page the view last committed; none before its first.
  std::optional<Url> from;
};

// Whether a view of `kind` whose first page is `first_page` lets `navigation` go on (see ViewKind).
bool navigation_allowed(ViewKind kind, const Url& first_page, const Navigation& navigation);

// Whether dropping a link or a file on a view of `kind` may load it there; text dropped into a
// text field is taken as text by every view.
bool takes_dropped_links(ViewKind kind);

// The log line of a refused navigation.
std::string navigation_refusal(std::string_view view_label, const Url& to);

}  // namespace host
