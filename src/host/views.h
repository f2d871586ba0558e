#pragma once
// Web views: how a view is built (its page, profile, scripts and handlers), the native web view
// reachable on the main thread, and the operations on a view by its role names.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/handles.h"

namespace host {

enum class PageLoadPhase { Started, Finished };
enum class NewWindowDecision { Allow, Deny };
enum class HistoryStep { Back, Forward };

struct WindowFeatures {
  std::optional<double> x, y, width, height;
};

using NewWindowHandler = std::function<NewWindowDecision(const Url& address, const WindowFeatures&)>;
using PageLoadHandler = std::function<void(const View& view, const Url& address, PageLoadPhase)>;

// What a view is made for. The host works out from it alone which web process the view shares, what
// the extension runtime attaches to it and where its pages may take it; the program's own loads
// (its first page, navigate_view, reload_view) are the program's choice and never refused.
enum class ViewKind {
  // The program's own pages (obrinthal://app/...). Its pages go nowhere else: a link, a script, a
  // form, a redirect, a step through history or a drop that leads elsewhere is refused before it
  // starts, and it takes no dropped links or files. Own-page views of one profile that open no
  // pop-ups share one web process.
  OwnPage,
  // The pages of the extensions installed in its profile (chrome-extension://<id>/...), with the
  // extension interface `chrome`. Its pages stay on the origin of its first page, as own pages stay
  // on theirs; its scripts open windows without a click, through its new-window handler.
  ExtensionPage,
  // The browser area: ordinary web pages, as a browser shows them, and the start page. A link
  // dropped on it loads there. A document of another origin than the own one cannot take it, or a
  // new window, to an obrinthal: address; steps through its history may cross the start page. With
  // an extensions folder, those extensions are installed in its profile, act on its pages, and it
  // saves downloads.
  Web,
};

struct ViewBuilder {
  std::string label;
  // An embedded page by relative name ("index.html", optionally with a fragment), or an external URL.
  std::variant<std::string, Url> page;
  // By the page until set: an own page makes an own-page view, anything else a web view.
  ViewKind kind = ViewKind::OwnPage;
  std::optional<Path> data_folder;
  std::optional<Path> extensions_folder;  // a web view's extensions
  std::vector<std::string> init_scripts;  // main frame only, at document start
  NewWindowHandler new_window_handler;
  PageLoadHandler page_load_handler;
};

ViewBuilder new_view_builder(std::string label, std::variant<std::string, Url> page);
void set_view_data_folder(ViewBuilder& b, Path folder);
void set_view_extensions_folder(ViewBuilder& b, Path folder);
void set_view_kind(ViewBuilder& b, ViewKind kind);
void add_view_init_script(ViewBuilder& b, std::string script);
void set_view_new_window_handler(ViewBuilder& b, NewWindowHandler h);
void set_view_page_load_handler(ViewBuilder& b, PageLoadHandler h);

// The web engine's own script execution: the outcome and the result as JSON text.
struct ScriptOutcome {
  bool ok = false;
  std::string error;      // when !ok
  std::string json_text;  // when ok
};
using ScriptCompletion = std::function<void(const ScriptOutcome&)>;

// The native web view, reachable on the main thread only, inside with_native_view.
class NativeView {
 public:
  virtual ~NativeView() = default;
  virtual void execute_script(const std::string& script, ScriptCompletion done) = 0;
};

Result<View> add_child_view(const Window& w, ViewBuilder b, LogicalPosition pos, LogicalSize size);
std::optional<View> lookup_view(const App& app, std::string_view label);
Result<Window> view_window(const View& v);
Status show_view(const View& v);
// A hidden view keeps its page. When it held the window's keyboard focus, the focus goes back to
// the shown view of that window that held it most recently.
Status hide_view(const View& v);
Status set_view_position(const View& v, LogicalPosition pos);
Status set_view_size(const View& v, LogicalSize size);
Status focus_view(const View& v);
// Taking a view elsewhere: a new address, the same page again, or a step through the pages it has
// shown (with none there, the step does nothing). When the view's web process does not answer, the
// host ends that process, unless other labelled views share it, and then carries out the request.
Status navigate_view(const View& v, const Url& address);
Status reload_view(const View& v);
Status step_view_history(const View& v, HistoryStep step);
Status eval_in_view(const View& v, const std::string& script);
Result<Url> view_url(const View& v);
// Runs `fn` on the main thread with the view's native web view (queued from other threads).
Status with_native_view(const View& v, std::function<void(NativeView&)> fn);

}  // namespace host
