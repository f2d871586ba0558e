/*
 * Sets up a real WebKit engine for the extension runtime's tests and drives it synchronously. The
 * constructor builds a private profile folder, copies the fixture extensions next to it, loads
 * them, and creates one web context, whose website data lives under the profile, together with the
 * runtime on that context. Views are made each in a window of its own, and windows_ keeps them
 * until the destructor. `load` and `run` start asynchronous WebKit work and then pump the default
 * main loop through `wait_for` until a flag set by a signal handler or an async callback turns
 * true. Teardown must destroy the windows first, then drain pending events, then drop the runtime
 * and only after it the context.
 */
#include "engine.h"

#include <chrono>
#include <stdexcept>

#include "base/files.h"
#include "host/extensions/extension.h"
#include "host/glib/resources.h"

namespace glib = host::glib;

namespace {

// Turns a failed status into an exception, so a setup step or a view attachment that fails stops
// the test at once.
void must(const base::Status& status) {
  if (!status) throw std::runtime_error(status.error_text());
}

}  // namespace

Engine::Engine() {
  profile_ = root_ / "profile";
  extensions_ = root_ / "extensions";
  std::filesystem::create_directories(profile_);
  std::filesystem::copy(OB_EXTENSION_FIXTURE, extensions_, std::filesystem::copy_options::recursive);
  // A file outside the extension, and a link to it from inside.
  must(base::write_file(root_ / "secret.txt", "outside the extension"));
  // The link sits inside the fixture extension's folder but points outside it, so the tests can
  // check that "/leak.txt" is never served.
  std::filesystem::create_symlink(root_ / "secret.txt", extensions_ / kFixtureId / "leak.txt");

  // On failure, the result's error text becomes the exception message.
  auto loaded = host::extensions::load_extensions(extensions_);
  if (!loaded) throw std::runtime_error(loaded.error_text());
  auto data =
      glib::adopt(webkit_website_data_manager_new("base-data-directory", (profile_ / "data").c_str(),
                                                  "base-cache-directory", (profile_ / "cache").c_str(), nullptr));
  context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  // The runtime takes the context, the loaded extensions (moved out of `loaded`) and the profile
  // folder, under which the tests find its storage files.
  runtime_ =
      std::make_unique<host::extensions::ExtensionRuntime>(context_.get(), std::move(loaded->extensions), profile_);
}

Engine::~Engine() {
  // Destroying each window takes its view with it; the owners are then dropped.
  for (const auto& window : windows_) gtk_widget_destroy(window.get());
  windows_.clear();
  // Let the engine see the views go before the runtime and the context do.
  wait_for([] { return !g_main_context_pending(nullptr); });
  runtime_.reset();
  context_.reset();
}

WebKitWebView* Engine::new_view() {
  auto manager = glib::adopt(webkit_user_content_manager_new());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                            manager.get(), nullptr));
  // The window is kept in windows_ so that the destructor can destroy it.
  auto window = glib::keep(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(GTK_WINDOW(window.get()), 400, 300);
  gtk_container_add(GTK_CONTAINER(window.get()), GTK_WIDGET(view));
  gtk_widget_show_all(window.get());
  windows_.push_back(std::move(window));
  return view;
}

WebKitWebView* Engine::new_browser_view() {
  WebKitWebView* view = new_view();
  must(runtime_->attach_browser_view(view));
  return view;
}

WebKitWebView* Engine::new_page_view() {
  WebKitWebView* view = new_view();
  must(runtime_->attach_extension_page_view(view));
  return view;
}

std::string Engine::load(WebKitWebView* view, const std::string& address) {
  // The flags are shared with the signal lambdas by copy, so they stay valid for as long as any
  // handler can still run.
  auto finished = std::make_shared<bool>(false);
  auto failed = std::make_shared<bool>(false);
  const glib::Connection on_change(
      view, glib::connect(view, "load-changed", [finished](WebKitWebView*, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_FINISHED) *finished = true;
      }));
  const glib::Connection on_failure(
      view, glib::connect(view, "load-failed", [failed](WebKitWebView*, WebKitLoadEvent, char*, GError*) -> gboolean {
        *failed = true;
        return TRUE;  // no error page: its own load would finish after this one
      }));
  webkit_web_view_load_uri(view, address.c_str());
  // WebKit also reports WEBKIT_LOAD_FINISHED after a failed load, so `failed` is what tells the
  // two apart.
  const bool done = wait_for([&] { return *finished; });
  if (!done) throw std::runtime_error("the load of " + address + " never finished");
  const char* uri = webkit_web_view_get_uri(view);
  // The address is "" when the load failed or the view has no URI.
  return *failed || !uri ? "" : uri;
}

base::Result<base::Json> Engine::run(WebKitWebView* view, const std::string& body, const char* world) {
  struct Outcome {
    bool done = false;
    base::Result<base::Json> value = base::error("not run");
  };
  // Shared with the callback, so a reply that comes after a timeout still writes into live memory;
  // `value` stays "not run" until the callback sets it.
  auto outcome = std::make_shared<Outcome>();
  auto [callback, data] = glib::async_callback([outcome](GObject* source, GAsyncResult* result) {
    glib::ErrorOut error;
    auto value = glib::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
    if (error) {
      outcome->value = base::error(glib::error_text(error.get()));
    } else if (!value || jsc_value_is_undefined(value.get())) {
      outcome->value = base::Json(nullptr);
    } else {
      const glib::Text text(jsc_value_to_json(value.get(), 0));
      outcome->value = text ? base::json_parse(text.get()) : base::Result<base::Json>(base::Json(nullptr));
    }
    outcome->done = true;
  });
  // A length of -1 means the body is NUL-terminated; no arguments or cancellable are given, and a
  // null world runs the body in the main world.
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, world, nullptr, nullptr, callback,
                                                 data);
  if (!wait_for([&] { return outcome->done; })) return base::error("the script never settled");
  return outcome->value;
}

// `done` is checked before the deadline, so false comes back only once 90 seconds have passed with
// `done` still false.
bool Engine::wait_for(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A non-blocking iteration; when nothing was dispatched it sleeps 1 ms, so the loop does not
    // spin at full speed.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

std::string Engine::page_address(const std::string& path, const std::string& id) {
  return "chrome-extension://" + id + "/" + path;
}
