/*
 * Keeps the current colour theme and keeps the browser area in step with it. set_theme maps the
 * request to a picker name and swaps it in. If the change enters or leaves the search theme, it
 * navigates the browser area to home_url's page. Otherwise it runs a script that sets data-theme,
 * but only on pages with the toolbar's origin. When the browser area is loading, the name is also
 * kept as a pending repaint. on_browser_load_for_theme applies that repaint after the load, but
 * only if the loaded page still has the toolbar's origin. theme and the load state have separate
 * mutexes.
 */
#include "shell/themes.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "host/view_labels.h"
#include "shell/constants.h"
#include "shell/theme_names.h"

namespace shell {
namespace {

// The theme names (kThemeNames) are those of the toolbar's theme picker, read from its page when the
// program is built. Both pages start with the default theme, as the back end does.
constexpr std::string_view kDefaultTheme = "light";
constexpr std::string_view kGoogle = "google";

constexpr bool is_theme_name(std::string_view text) {
  return std::find(kThemeNames.begin(), kThemeNames.end(), text) != kThemeNames.end();
}
static_assert(is_theme_name(kDefaultTheme) && is_theme_name(kGoogle),
              "the theme picker offers the default theme and the one whose home is the search page");

std::mutex theme_lock;
// Only kDefaultTheme or a view returned by theme_name is ever stored here, so the view points into
// static text and outlives any caller's string.
std::string_view theme = kDefaultTheme;

// The browser area's load state and a repaint that arrived during a load. The browser area starts
// loading its start page at setup.
std::mutex load_lock;
bool browser_loading = true;
std::optional<std::string_view> pending_repaint;

std::string theme_setter_script(std::string_view name) {
  // set_theme only passes names returned by theme_name, so the quoted text is always a picker
  // name.
  return "document.documentElement.dataset.theme = \"" + std::string(name) + "\"";
}

bool same_own_origin(const base::Url& page, const base::Url& toolbar_page) {
  // Opaque origins ("null") never equal another page's origin.
  const std::string origin = page.origin();
  return origin != "null" && origin == toolbar_page.origin();
}

std::string_view swap_theme(std::string_view next) {
  std::lock_guard<std::mutex> guard(theme_lock);
  // The previous name is returned so set_theme can tell that the search theme is being left.
  return std::exchange(theme, next);
}

base::Url search_home() { return *base::parse_url("https://" + std::string(kSearchHost) + "/"); }

}  // namespace

std::string_view theme_name(std::string_view text) {
  // Returns the table's own view, not `text`, so the result stays valid after the caller's buffer
  // is gone.
  for (auto name : kThemeNames)
    if (name == text) return name;
  return kDefaultTheme;
}

std::string_view current_theme() {
  std::lock_guard<std::mutex> guard(theme_lock);
  return theme;
}

void reset_theme_for_tests() {
  swap_theme(kDefaultTheme);
  std::lock_guard<std::mutex> guard(load_lock);
  browser_loading = true;
  pending_repaint.reset();
}

void on_browser_load_for_theme(const host::App& app, const host::View& browser, const base::Url& address,
                               host::PageLoadPhase phase) {
  std::optional<std::string_view> repaint;
  {
    std::lock_guard<std::mutex> guard(load_lock);
    // Started marks a load. Any other phase ends it and takes the pending repaint out, so each
    // repaint is applied at most once.
    browser_loading = phase == host::PageLoadPhase::Started;
    if (!browser_loading) repaint = std::exchange(pending_repaint, std::nullopt);
  }
  if (!repaint) return;
  auto toolbar = host::lookup_view(app, host::kToolbarView);
  if (!toolbar) return;
  auto toolbar_address = host::view_url(*toolbar);
  // A load that ended on another site drops the repaint instead of setting a theme on that site.
  if (toolbar_address && same_own_origin(address, *toolbar_address))
    (void)host::eval_in_view(browser, theme_setter_script(*repaint));
}

base::Result<base::Url> home_url(const host::App& app) {
  auto toolbar = host::lookup_view(app, host::kToolbarView);
  if (!toolbar) return base::error(std::string(kToolbarViewMissing));
  auto toolbar_address = host::view_url(*toolbar);
  if (!toolbar_address) return toolbar_address.error();
  const std::string_view name = current_theme();
  if (name == kGoogle) return search_home();
  // Resolved against the toolbar's address: a toolbar at <base>/toolbar.html gives
  // <base>/start.html, and the theme light then adds #theme=light.
  auto start = base::parse_url("start.html", &*toolbar_address);
  if (!start) return start.error();
  start->set_fragment("theme=" + std::string(name));
  return *start;
}

base::Status set_theme(const host::App& app, std::string_view requested) {
  const std::string_view next = theme_name(requested);
  // The theme is stored before any lookup, so it stays recorded even when a view is then not
  // found.
  const std::string_view previous = swap_theme(next);
  auto browser = host::lookup_view(app, host::kBrowserView);
  if (!browser) return base::error(std::string(kBrowserViewMissing));
  auto toolbar = host::lookup_view(app, host::kToolbarView);
  if (!toolbar) return base::error(std::string(kToolbarViewMissing));
  auto browser_address = host::view_url(*browser);
  auto toolbar_address = host::view_url(*toolbar);
  // Without either address the theme is stored and nothing is repainted.
  if (!browser_address || !toolbar_address) return base::ok();

  const bool own_page = same_own_origin(*browser_address, *toolbar_address);
  // Only counts when the previous theme was the search one, so a search page the user opened under
  // another theme is left alone.
  const bool on_search_home = previous == kGoogle && browser_address->has_host() &&
                              browser_address->hostname() == kSearchHost && browser_address->pathname() == "/";

  // light to google while on start.html navigates to the search home. google to light while on the
  // search home navigates to start.html#theme=light.
  if ((next == kGoogle && own_page) || (next != kGoogle && on_search_home)) {
    auto home = home_url(app);
    if (!home) return home.error();
    return host::navigate_view(*browser, *home);
  }
  if (own_page) {
    {
      std::lock_guard<std::mutex> guard(load_lock);
      // The script is still run now, but it may reach the document being replaced. The pending
      // name is applied again once the load ends.
      if (browser_loading) pending_repaint = next;
    }
    return host::eval_in_view(*browser, theme_setter_script(next));
  }
  // Pages of other sites keep their own look.
  return base::ok();
}

}  // namespace shell
