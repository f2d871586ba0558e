/*
 * Drives the GTK main loop for host tests and reads state back from it. pump_until iterates the
 * default context until a predicate holds or time runs out, and every waiting helper rests on it:
 * run_js pumps until the engine's script callback fires, js parses the result, and wait_js and
 * wait_loaded poll js. settle stores a promise's outcome in a page slot and polls for it. HostTest
 * owns the backend from start to TearDown, while the free functions walk GTK toplevels to find
 * windows, view widgets, web views and screen pixels.
 */
#include "harness.h"

#include <gdk/gdk.h>
#include <stdlib.h>

#include "base/json.h"
#include "base/url.h"

namespace hosttest {

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // A ticking source keeps the loop from sleeping past the deadline when nothing else happens.
  guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // done is checked before any iteration, so a condition that already holds returns at once
  // without running the loop.
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < end) {
    // A blocking iteration sleeps until some source fires; the 5 ms tick bounds that sleep, so the
    // deadline is checked about every 5 ms.
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  // The tick is removed on both the success and timeout paths, so repeated pumps do not pile up
  // timeout sources.
  g_source_remove(tick);
  return held;
}

void pump_for(std::chrono::milliseconds period) {
  const auto end = std::chrono::steady_clock::now() + period;
  // The limit is a second longer than the period, so the clock condition ends the wait rather than
  // pump_until's own deadline.
  pump_until([&] { return std::chrono::steady_clock::now() >= end; }, period + 1s);
}

uint32_t screen_pixel(int x, int y) {
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  // All ones marks a failed capture, since a packed 24-bit colour is at most 0x00FFFFFF and can
  // never equal it.
  if (!pixbuf) return 0xFFFFFFFFu;
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
  // Only the first three bytes are read, as red, green and blue, and they are packed as 0xRRGGBB.
  const uint32_t rgb = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  g_object_unref(pixbuf);
  return rgb;
}

GtkWindow* toplevel_titled(const std::string& title) {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
    // There is no break, so with duplicate titles the last match in the list wins.
    if (t && title == t) found = GTK_WINDOW(l->data);
  }
  g_list_free(all);
  return found;
}

std::vector<GtkWidget*> view_widgets(GtkWindow* toplevel) {
  // The toplevel's single child is taken as a container that holds the views directly, and only
  // that one level is listed.
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(toplevel))));
  std::vector<GtkWidget*> widgets;
  for (GList* l = children; l; l = l->next) widgets.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  return widgets;
}

// Hidden toplevels are not counted.
int toplevel_count() {
  int count = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (gtk_widget_get_visible(GTK_WIDGET(l->data))) ++count;
  g_list_free(all);
  return count;
}

namespace {

void collect_web_views(GtkWidget* widget, std::vector<WebKitWebView*>& found) {
  // The walk is depth-first through containers; widgets that are neither web views nor containers
  // are skipped.
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    found.push_back(WEBKIT_WEB_VIEW(widget));
  } else if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) collect_web_views(GTK_WIDGET(c->data), found);
    g_list_free(children);
  }
}

// Every web view of every window, labelled views and pop-ups alike.
std::vector<WebKitWebView*> all_web_views() {
  std::vector<WebKitWebView*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) collect_web_views(GTK_WIDGET(l->data), found);
  g_list_free(all);
  return found;
}

}  // namespace

WebKitWebView* web_view_showing(const std::string& address) {
  for (WebKitWebView* view : all_web_views()) {
    const char* uri = webkit_web_view_get_uri(view);
    // The match is on the exact string of the engine's current URI, and the first view in toplevel
    // order wins.
    if (uri && address == uri) return view;
  }
  return nullptr;
}

void HostTest::TearDown() {
  // The backend is shut down and released, then the loop is pumped for 50 ms so work queued by the
  // shutdown can run before the next test.
  if (backend_) backend_->shutdown();
  backend_.reset();
  pump_for(50ms);
}

void HostTest::start(host::Context context, host::CommandHandler handler) {
  host::gtk::GtkBackend::Options options;
  options.command_handler = std::move(handler);
  start(std::move(context), std::move(options));
}

void HostTest::start(host::Context context, host::gtk::GtkBackend::Options options) {
  auto made = host::gtk::GtkBackend::create(std::move(context), std::move(options));
  // An ASSERT in a void helper returns from start only, not from the test, and backend_ then stays
  // empty.
  ASSERT_TRUE(made.ok()) << made.error_text();
  backend_ = made.value();
}

host::Window HostTest::make_window(const std::string& label, host::LogicalSize size) {
  auto w = host::create_window(app(), label, label, size);
  EXPECT_TRUE(w.ok()) << (w.ok() ? "" : w.error_text());
  return w.value();
}

host::View HostTest::add_view(const host::Window& w, host::ViewBuilder b, host::LogicalPosition pos,
                              host::LogicalSize size) {
  auto v = host::add_child_view(w, std::move(b), pos, size);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error_text());
  return v.value();
}

host::View HostTest::add_page(const host::Window& w, const std::string& label, const std::string& page,
                              host::LogicalPosition pos, host::LogicalSize size) {
  auto b = host::new_view_builder(label, page);
  // Every page view uses the same profile folder under the fixture's temporary directory.
  host::set_view_data_folder(b, temp_ / "profile");
  return add_view(w, std::move(b), pos, size);
}

host::ScriptOutcome HostTest::run_js(const std::string& label, const std::string& script) {
  // The result lives in a shared slot that the callback captures, so a completion arriving after a
  // timeout still writes to live memory.
  auto outcome = std::make_shared<std::optional<host::ScriptOutcome>>();
  auto sent = backend_->with_native_view(label, [&, outcome](host::NativeView& native) {
    native.execute_script(script, [outcome](const host::ScriptOutcome& o) { *outcome = o; });
  });
  // Failures come back as outcomes, not test failures: an unreachable view gives its error text,
  // and a script that never completes gives "no completion".
  if (!sent) return host::ScriptOutcome{false, sent.error_text(), {}};
  if (!pump_until([&] { return outcome->has_value(); })) return host::ScriptOutcome{false, "no completion", {}};
  return **outcome;
}

host::Json HostTest::js(const std::string& label, const std::string& script) {
  auto outcome = run_js(label, script);
  // A failed script gives JSON null, which wait_js never takes for true.
  if (!outcome.ok) return nullptr;
  auto parsed = base::json_parse(outcome.json_text);
  return parsed ? parsed.value() : host::Json();
}

bool HostTest::wait_js(const std::string& label, const std::string& script, std::chrono::milliseconds limit) {
  return pump_until([&] { return js(label, script) == host::Json(true); }, limit);
}

bool HostTest::wait_loaded(const std::string& label, const std::string& address) {
  return wait_js(label, "location.href === " + host::Json(address).dump() + " && document.readyState === 'complete'");
}

bool HostTest::load_afresh(const std::string& label, const std::string& address) {
  // The current document is marked first. A fresh document lacks the mark, so the old page still
  // showing the same address cannot satisfy the wait.
  if (js(label, "window.__obOutgoing = true") != host::Json(true)) return false;
  auto view = host::lookup_view(app(), label);
  auto url = base::parse_url(address);
  if (!view || !url || !host::navigate_view(*view, url.value()).ok()) return false;
  return wait_js(label, "location.href === " + host::Json(address).dump() +
                            " && document.readyState === 'complete' && window.__obOutgoing !== true");
}

host::Json HostTest::settle(const std::string& label, const std::string& promise_expression) {
  // Each call reserves a new null slot in window.__settled and returns its index at once. It later
  // stores {ok: value}, with undefined turned into null, or {err: message}. Starting the
  // expression inside a then callback also catches a synchronous throw as err.
  const std::string start =
      "(function(){ window.__settled = window.__settled || []; const i = window.__settled.length;"
      " window.__settled.push(null); Promise.resolve().then(() => " +
      promise_expression +
      ").then(v => { window.__settled[i] = {ok: v === undefined ? null : v}; },"
      " e => { window.__settled[i] = {err: String(e)}; }); return i; })()";
  host::Json slot = js(label, start);
  if (!slot.is_number()) return {{"err", "the script did not run"}};
  const std::string read = "JSON.stringify(window.__settled[" + slot.dump() + "])";
  host::Json result;
  pump_until([&] {
    host::Json text = js(label, read);
    // JSON.stringify of a slot that is still null gives the string "null", so that text means the
    // promise has not settled yet.
    if (!text.is_string() || text == "null") return false;
    result = base::json_parse(text.get<std::string>()).value();
    return true;
  });
  // On timeout the result stays null and becomes an err object, so callers always get either an ok
  // key or an err key.
  return result.is_null() ? host::Json{{"err", "did not settle"}} : result;
}

host::Json HostTest::invoke(const std::string& label, const std::string& command, const host::Json& args) {
  // command and args are dumped as JSON, which makes them literal JavaScript values in the call.
  return settle(label, "window.__obDesktopHost.invoke(" + host::Json(command).dump() + ", " + args.dump() + ")");
}

}  // namespace hosttest
