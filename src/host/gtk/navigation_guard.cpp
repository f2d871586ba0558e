/*
 * Stands between one web view and its navigations. `attach` connects `decide-policy` and
 * `load-changed` to a shared guard. For each navigation action or main-resource response, `decide`
 * builds a Navigation whose source is the last committed page and asks the view's policy; a
 * refusal is logged and the decision ignored. `expect_host_load` must come before the program's
 * load, so that first the request and then its response are tagged Host, through `host_load_` and
 * then `host_answer_`.
 */
#include "host/gtk/navigation_guard.h"

#include "base/log.h"
#include "host/glib/gobject.h"

namespace host::gtk {
namespace {

// A redirect is checked before the navigation type, so a link click that the server redirects
// counts as Redirect.
NavigationCause cause_of(WebKitNavigationAction* action) {
  if (webkit_navigation_action_is_redirect(action)) return NavigationCause::Redirect;
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationCause::Link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationCause::Form;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationCause::History;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationCause::Reload;
    case WEBKIT_NAVIGATION_TYPE_OTHER: break;
  }
  return NavigationCause::Other;
}

// A null URI is parsed as the empty string; any address that base::parse_url rejects becomes
// nullopt.
std::optional<Url> parsed(const char* uri) {
  auto address = base::parse_url(uri ? uri : "");
  if (!address) return std::nullopt;
  return std::move(address).value();
}

// Only the text targets: dropped links and files then arrive as nothing the engine can load.
void take_dropped_text_only(WebKitWebView* view) {
  GtkTargetList* text = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(text, 0);
  gtk_drag_dest_set_target_list(GTK_WIDGET(view), text);
  gtk_target_list_unref(text);
}

}  // namespace

std::vector<gulong> NavigationGuard::attach(WebKitWebView* view, const std::shared_ptr<NavigationGuard>& guard) {
  if (!takes_dropped_links(guard->kind_)) take_dropped_text_only(view);
  return {glib::connect(view, "decide-policy",
                        [guard](WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type) -> gboolean { return guard->decide(decision, type); }),
          glib::connect(view, "load-changed", [guard](WebKitWebView* v, WebKitLoadEvent event) {
            // Only a committed load moves `committed_`, so decisions made during a provisional
            // load still name the page being shown; an unparsable URI clears it.
            if (event == WEBKIT_LOAD_COMMITTED) guard->committed_ = parsed(webkit_web_view_get_uri(v));
          })};
}

gboolean NavigationGuard::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  Navigation navigation;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Frames and the rest are the engine's to judge; the view's own page is the host's.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
    auto to = parsed(answer ? webkit_uri_response_get_uri(answer) : nullptr);
    // An unparsable address is left to the engine: FALSE lets its own handling go on.
    if (!to) return FALSE;
    navigation.to = std::move(*to);
    // The answer to the program's own load is the program's too.
    navigation.cause = host_answer_ == navigation.to.href() ? NavigationCause::Host : NavigationCause::Response;
    // Cleared after any main-resource response, matching or not, so it tags at most the next one.
    host_answer_.reset();
  } else {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    auto to = parsed(request ? webkit_uri_request_get_uri(request) : nullptr);
    if (!to) return FALSE;
    navigation.to = std::move(*to);
    navigation.cause =
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationCause::NewWindow : cause_of(action);
    // However the engine names it, the request for the address the program is loading is that load.
    const bool may_be_host_load =
        navigation.cause != NavigationCause::Redirect && navigation.cause != NavigationCause::NewWindow;
    // A match moves the href from `host_load_` to `host_answer_`. After expect_host_load(a), a
    // link-type request to a becomes Host, and so does its response; a later request to a keeps
    // its own cause.
    if (may_be_host_load && host_load_ == navigation.to.href()) {
      navigation.cause = NavigationCause::Host;
      host_answer_ = std::move(host_load_);
      host_load_.reset();
    }
  }
  navigation.from = committed_;
  if (allows(navigation)) return FALSE;  // the engine's own handling goes on
  // After ignoring, TRUE tells the engine the decision has been made.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

bool NavigationGuard::allows_new_window(const Url& address) const {
  return allows(Navigation{NavigationCause::NewWindow, address, committed_});
}

bool NavigationGuard::allows(const Navigation& navigation) const {
  // Every refusal is logged at the moment it is judged, including those from allows_new_window.
  if (navigation_allowed(kind_, first_page_, navigation)) return true;
  base::log_line(navigation_refusal(label_, navigation.to));
  return false;
}

std::shared_ptr<NavigationGuard> NavigationGuard::for_popup(const Url& address) const {
  // The pop-up's first page is the address itself, and its guard expects that load, so the
  // window's first request counts as the program's.
  auto guard = std::make_shared<NavigationGuard>(label_ + " pop-up", ViewKind::Web, address);
  guard->expect_host_load(address);
  return guard;
}

}  // namespace host::gtk
