#pragma once
// The host's navigation decision in front of one web view's: the engine asks through
// `decide-policy` before each navigation, new window and main-document response, and the view's
// kind answers (host/navigation_policy.h); a refusal is logged once and the navigation never
// starts. A view that takes no dropped links accepts dropped text alone, which a text field takes as
// text and the engine never turns into a navigation.

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/navigation_policy.h"

namespace host::gtk {

class NavigationGuard {
 public:
  NavigationGuard(std::string label, ViewKind kind, Url first_page)
      : label_(std::move(label)), kind_(kind), first_page_(std::move(first_page)) {}

  // Puts `guard` in front of `view`'s navigations; the signal handlers keep it alive. Returns their
  // ids, for the caller that outlives the view's handlers no longer than the view.
  static std::vector<gulong> attach(WebKitWebView* view, const std::shared_ptr<NavigationGuard>& guard);

  // The program is about to load `address` in the view: the engine's next request for it is the
  // program's own, whatever page the view shows.
  void expect_host_load(const Url& address) { host_load_ = address.href(); }
  // Whether a page of the view may open a new window showing `address`; a refusal is logged.
  bool allows_new_window(const Url& address) const;
  // The guard of a pop-up the view opened to `address`: a window of web pages, whose first load,
  // the one its opener was allowed, counts as the program's.
  std::shared_ptr<NavigationGuard> for_popup(const Url& address) const;

 private:
  gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  bool allows(const Navigation& navigation) const;

  std::string label_;
  ViewKind kind_;
  Url first_page_;
  std::optional<Url> committed_;            // the page the view last committed: the document that asks
  std::optional<std::string> host_load_;    // the program's load the engine has yet to ask about
  std::optional<std::string> host_answer_;  // the program's load whose answer is yet to come
};

}  // namespace host::gtk
