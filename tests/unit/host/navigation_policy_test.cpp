// The host's one navigation decision, over the kinds of view and what sets a navigation going.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/navigation_policy.h"

namespace {

using host::NavigationCause;
using host::ViewKind;

// Parses a test address; every literal in this file must parse.
host::Url url(const std::string& text) { return base::parse_url(text).value(); }

// An extension page address, used as the first page of every extension view in the table and as a
// navigation target.
constexpr const char* kPanelPage = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/popup/popup.html";

// One navigation: the view kind, what set it going, its target, the page it leaves, and whether
// the policy must allow it.
struct Case {
  const char* what;
  ViewKind kind;
  NavigationCause cause;
  const char* to;
  const char* from;  // "" for none
  bool allowed;
};

// Own-page and extension views refuse every target outside their first page's origin unless the
// program loads it, it is a reload, or a new window's handler decides; a web view refuses own
// addresses unless it leaves the start page by link or new window, or the cause is the program,
// history or a reload.
const Case kCases[] = {
    // An own-page view keeps to the own origin, whatever sets the navigation going.
    {"own page, link to another own page", ViewKind::OwnPage, NavigationCause::Link, "obrinthal://app/start.html",
     "obrinthal://app/index.html", true},
    {"own page, link to the web", ViewKind::OwnPage, NavigationCause::Link, "http://127.0.0.1:8000/a.html",
     "obrinthal://app/index.html", false},
    {"own page, script to the web", ViewKind::OwnPage, NavigationCause::Other, "https://example.com/",
     "obrinthal://app/index.html", false},
    {"own page, form to the web", ViewKind::OwnPage, NavigationCause::Form, "https://example.com/post",
     "obrinthal://app/index.html", false},
    {"own page, redirect to the web", ViewKind::OwnPage, NavigationCause::Redirect, "https://example.com/",
     "obrinthal://app/index.html", false},
    {"own page, history to a web page", ViewKind::OwnPage, NavigationCause::History, "https://example.com/",
     "obrinthal://app/index.html", false},
    {"own page, a file dropped", ViewKind::OwnPage, NavigationCause::Other, "file:///etc/passwd",
     "obrinthal://app/index.html", false},
    {"own page, own scheme on another port", ViewKind::OwnPage, NavigationCause::Link,
     "obrinthal://app:8080/index.html", "obrinthal://app/index.html", false},
    {"own page, own scheme of another host", ViewKind::OwnPage, NavigationCause::Other, "obrinthal://other/index.html",
     "obrinthal://app/index.html", false},
    {"own page, the extension's page", ViewKind::OwnPage, NavigationCause::Link, kPanelPage,
     "obrinthal://app/index.html", false},
    {"own page, a response from the web", ViewKind::OwnPage, NavigationCause::Response, "https://example.com/",
     "obrinthal://app/index.html", false},
    {"own page, the program's own load", ViewKind::OwnPage, NavigationCause::Host, "https://example.com/",
     "obrinthal://app/index.html", true},
    {"own page, reloaded", ViewKind::OwnPage, NavigationCause::Reload, "obrinthal://app/index.html",
     "obrinthal://app/index.html", true},
    {"own page, a new window: its handler decides", ViewKind::OwnPage, NavigationCause::NewWindow,
     "https://example.com/", "obrinthal://app/index.html", true},

    // An extension-page view keeps to its extension's origin.
    {"extension page, another page of it", ViewKind::ExtensionPage, NavigationCause::Link,
     "chrome-extension://abcdefghijklmnopabcdefghijklmnop/options.html", kPanelPage, true},
    {"extension page, another extension", ViewKind::ExtensionPage, NavigationCause::Link,
     "chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/popup/popup.html", kPanelPage, false},
    {"extension page, an own page", ViewKind::ExtensionPage, NavigationCause::Other, "obrinthal://app/index.html",
     kPanelPage, false},
    {"extension page, the browser's settings", ViewKind::ExtensionPage, NavigationCause::Link,
     "chrome://extensions/shortcuts", kPanelPage, false},
    {"extension page, script to the web", ViewKind::ExtensionPage, NavigationCause::Other, "https://example.com/",
     kPanelPage, false},
    {"extension page, a new window: its handler decides", ViewKind::ExtensionPage, NavigationCause::NewWindow,
     "https://example.com/", kPanelPage, true},

    // The browser area goes where a browser goes, but never from a web page to an own address.
    {"web, link between web pages", ViewKind::Web, NavigationCause::Link, "https://example.com/b",
     "https://example.com/a", true},
    {"web, dropped link to the web", ViewKind::Web, NavigationCause::Other, "https://example.com/", "", true},
    {"web, link from the web to an own page", ViewKind::Web, NavigationCause::Link, "obrinthal://app/start.html",
     "http://127.0.0.1:8000/a.html", false},
    {"web, script from the web to an own page", ViewKind::Web, NavigationCause::Other, "obrinthal://app/index.html",
     "http://127.0.0.1:8000/a.html", false},
    {"web, form from the web to an own page", ViewKind::Web, NavigationCause::Form, "obrinthal://app/start.html",
     "http://127.0.0.1:8000/a.html", false},
    {"web, window from the web to an own page", ViewKind::Web, NavigationCause::NewWindow, "obrinthal://app/start.html",
     "http://127.0.0.1:8000/a.html", false},
    {"web, any obrinthal address", ViewKind::Web, NavigationCause::Link, "obrinthal://elsewhere:1/x",
     "http://127.0.0.1:8000/a.html", false},
    {"web, link from a look-alike origin", ViewKind::Web, NavigationCause::Link, "obrinthal://app/start.html",
     "obrinthal://app:8080/index.html", false},
    {"web, redirect to an own page, even on the start page", ViewKind::Web, NavigationCause::Redirect,
     "obrinthal://app/start.html", "obrinthal://app/start.html", false},
    {"web, an own page asked for before any page", ViewKind::Web, NavigationCause::Other, "obrinthal://app/start.html",
     "", false},
    {"web, the start page links to the web", ViewKind::Web, NavigationCause::Link, "https://example.com/",
     "obrinthal://app/start.html", true},
    {"web, the start page opens an own page", ViewKind::Web, NavigationCause::NewWindow, "obrinthal://app/popup.html",
     "obrinthal://app/start.html", true},
    {"web, home from a web page", ViewKind::Web, NavigationCause::Host, "obrinthal://app/start.html",
     "http://127.0.0.1:8000/a.html", true},
    {"web, back to the start page", ViewKind::Web, NavigationCause::History, "obrinthal://app/start.html",
     "http://127.0.0.1:8000/a.html", true},
    {"web, the start page reloaded", ViewKind::Web, NavigationCause::Reload, "obrinthal://app/start.html",
     "obrinthal://app/start.html", true},
};

// Each view's first page follows its kind: extension views start at the extension page, all others
// at the own index page.
TEST(NavigationPolicy, EachKindOfViewGoesOnlyWhereItWasMadeToGo) {
  for (const Case& c : kCases) {
    const host::Url first = url(c.kind == ViewKind::ExtensionPage ? kPanelPage : "obrinthal://app/index.html");
    // An empty from string means the navigation leaves no page, passed as nullopt.
    const std::optional<host::Url> from = *c.from ? std::optional(url(c.from)) : std::nullopt;
    EXPECT_EQ(host::navigation_allowed(c.kind, first, host::Navigation{c.cause, url(c.to), from}), c.allowed) << c.what;
  }
}

// Only web views accept links dropped onto them.
TEST(NavigationPolicy, OnlyTheBrowserAreaTakesDroppedLinks) {
  EXPECT_TRUE(host::takes_dropped_links(ViewKind::Web));
  EXPECT_FALSE(host::takes_dropped_links(ViewKind::OwnPage));
  EXPECT_FALSE(host::takes_dropped_links(ViewKind::ExtensionPage));
}

// A refusal text carries the view label and the full target address.
TEST(NavigationPolicy, ARefusalNamesTheViewAndTheAddress) {
  EXPECT_EQ(host::navigation_refusal("toolbar", url("http://127.0.0.1:8000/a.html")),
            "view toolbar: navigation to http://127.0.0.1:8000/a.html refused");
}

// A view's kind follows its first page until the program names it.
TEST(NavigationPolicy, AViewIsMadeForWhatItsFirstPageIs) {
  EXPECT_EQ(host::new_view_builder("toolbar", std::string("index.html")).kind, ViewKind::OwnPage);
  EXPECT_EQ(host::new_view_builder("toolbar", url("obrinthal://app/index.html")).kind, ViewKind::OwnPage);
  // Another port is another origin, so the view is a web view though the scheme and host are the
  // app's own.
  EXPECT_EQ(host::new_view_builder("page", url("obrinthal://app:8080/index.html")).kind, ViewKind::Web);
  EXPECT_EQ(host::new_view_builder("page", url("http://127.0.0.1/")).kind, ViewKind::Web);
  // An extension address alone does not make an extension view; it is built as a web view.
  EXPECT_EQ(host::new_view_builder("panel", url(kPanelPage)).kind, ViewKind::Web);
}

}  // namespace
