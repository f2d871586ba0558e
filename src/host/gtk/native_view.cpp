/*
 * Runs a script in the view's page from the main thread and turns the engine's asynchronous answer
 * into a ScriptOutcome: a success carrying the value as JSON text, or a failure carrying the
 * error's message.
 */
#include "host/gtk/native_view.h"

#include "host/glib/gobject.h"
#include "host/glib/resources.h"

namespace host::gtk {

void WebViewScripts::execute_script(const std::string& script, ScriptCompletion done) {
  base::require_main_thread(main_thread_, "a native view's script");
  auto [callback, data] = glib::async_callback([done = std::move(done)](GObject* source, GAsyncResult* result) {
    glib::ErrorOut error;
    auto value = glib::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
    ScriptOutcome outcome;
    if (!value) {
      outcome.error = glib::error_text(error.get(), "the script failed");
    } else {
      outcome.ok = true;
      glib::Text json(jsc_value_to_json(value.get(), 0));
      outcome.json_text = json ? json.get() : "null";  // undefined has no JSON form
    }
    // A null completion is allowed: the script still runs and its outcome is dropped.
    if (done) done(outcome);
  });
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, callback, data);
}

}  // namespace host::gtk
