/*
 * Turns the toolbar's navigation requests into operations on the browser view and answers the
 * browser's and panel's new-window and page-load events. Address input is read as a URL when it
 * has an accepted scheme or looks like a host, otherwise as a web search. Back, forward, reload
 * and home act on the view found by its label. Page loads are reported to the toolbar and the
 * theme code, and a finished load sets the window title from the host.
 */
#include "shell/navigation.h"

#include "base/log.h"
#include "base/thread.h"
#include "base/unicode.h"
#include "host/view_labels.h"
#include "shell/constants.h"
#include "shell/themes.h"

namespace shell {
namespace {

// chrome-extension is accepted only when typed; new windows are allowed for http and https alone.
bool is_typed_scheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "chrome-extension";
}

bool is_web_scheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

base::Result<host::View> browser_view(const host::App& app) {
  auto view = host::lookup_view(app, host::kBrowserView);
  if (!view) return base::error(std::string(kBrowserViewMissing));
  return *view;
}

}  // namespace

base::Url search_address(std::string_view text) {
  // The literal always parses, so the dereference holds; the text goes in as the q pair, so "red
  // fox" becomes a search for that phrase.
  auto url = base::parse_url("https://" + std::string(kSearchHost) + "/search");
  base::url_set_query_pair(*url, "q", text);
  return *url;
}

base::Result<base::Url> address_field_target(std::string_view input) {
  const std::string text(base::trim_white_space(input));
  if (text.empty()) return base::error("empty address");
  if (auto parsed = base::parse_url(text)) {
    if (is_typed_scheme(parsed->scheme())) return *parsed;
    return search_address(text);
  }
  if (text.find(' ') != std::string::npos) return search_address(text);
  if (text.find('.') != std::string::npos) {
    if (auto with_scheme = base::parse_url("https://" + text)) return *with_scheme;
  }
  return search_address(text);
}

base::Status nav_go(const host::App& app, std::string_view input) {
  auto target = address_field_target(input);
  if (!target) return target.error();
  auto browser = browser_view(app);
  if (!browser) return browser.error();
  return host::navigate_view(*browser, *target);
}

base::Status nav_back(const host::App& app) {
  auto browser = browser_view(app);
  if (!browser) return browser.error();
  return host::step_view_history(*browser, host::HistoryStep::Back);
}

base::Status nav_forward(const host::App& app) {
  auto browser = browser_view(app);
  if (!browser) return browser.error();
  return host::step_view_history(*browser, host::HistoryStep::Forward);
}

base::Status nav_reload(const host::App& app) {
  auto browser = browser_view(app);
  if (!browser) return browser.error();
  return host::reload_view(*browser);
}

base::Status nav_home(const host::App& app) {
  auto browser = browser_view(app);
  if (!browser) return browser.error();
  auto home = home_url(app);
  if (!home) return home.error();
  if (auto navigated = host::navigate_view(*browser, *home); !navigated) return navigated;
  // Home is pressed in the toolbar; what the user types next belongs to the home page.
  return host::focus_view(*browser);
}

base::Result<std::string> current_url(const host::App& app) {
  auto browser = browser_view(app);
  if (!browser) return browser.error();
  auto url = host::view_url(*browser);
  if (!url) return url.error();
  return url->href();
}

host::NewWindowDecision on_browser_new_window(const base::Url& address, const host::WindowFeatures&) {
  return is_web_scheme(address.scheme()) ? host::NewWindowDecision::Allow : host::NewWindowDecision::Deny;
}

host::NewWindowDecision on_panel_new_window(const host::App& app, const base::Url& address,
                                            const host::WindowFeatures&) {
  // The shortcut editor's address never loads; it becomes an open-shortcuts event for the toolbar.
  if (address.has_host() && address.hostname() == kShortcutEditorHost) {
    (void)host::emit_to_view(app, host::kToolbarView, "open-shortcuts", base::Json());
    return host::NewWindowDecision::Deny;
  }
  if (is_web_scheme(address.scheme())) {
    // The navigation runs on its own thread, so the handler returns its decision without waiting
    // on the browser view.
    base::spawn_detached_or_die([app, address] { open_panel_link(app, address); }, "panel-link");
  }
  // The side panel never opens a window of its own.
  return host::NewWindowDecision::Deny;
}

void open_panel_link(const host::App& app, const base::Url& address) {
  auto browser = host::lookup_view(app, host::kBrowserView);
  if (!browser) return;
  base::log_line("panel link -> browser view: " + address.hostname());
  (void)host::navigate_view(*browser, address);
}

std::string window_title_for(const base::Url& address) {
  // Own pages and host-less addresses show only the product title; others add an en dash and the
  // host, such as "Obrinthal – example.com".
  if (!address.has_host() || address.hostname().empty() || address.hostname() == host::kOwnHost) {
    return std::string(kProductTitle);
  }
  return std::string(kProductTitle) + " \u2013 " + address.hostname();
}

void on_browser_page_load(const host::App& app, const host::View& view, const base::Url& address,
                          host::PageLoadPhase phase) {
  // The toolbar gets every phase, with loading true on Started and false on Finished; the title
  // changes only once a load finishes.
  const bool finished = phase == host::PageLoadPhase::Finished;
  (void)host::emit_to_view(app, host::kToolbarView, "browser-url",
                           base::Json{{"url", address.href()}, {"loading", !finished}});
  on_browser_load_for_theme(app, view, address, phase);
  if (!finished) return;
  if (auto window = host::view_window(view)) (void)host::set_window_title(*window, window_title_for(address));
}

}  // namespace shell
