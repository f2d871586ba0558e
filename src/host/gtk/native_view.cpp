#include "host/gtk/native_view.h"

#include <memory>

#include "host/glib/gobject.h"

namespace host::gtk {
namespace {

void finish(GObject* source, GAsyncResult* result, std::unique_ptr<ScriptCompletion> done) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  ScriptOutcome outcome;
  if (!value) {
    outcome.error = error ? error->message : "the script failed";
    g_clear_error(&error);
  } else {
    outcome.ok = true;
    char* json = jsc_value_to_json(value, 0);
    outcome.json_text = json ? json : "null";  // undefined has no JSON form
    g_free(json);
    g_object_unref(value);
  }
  if (*done) (*done)(outcome);
}

void finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto body = [&] { finish(source, result, std::unique_ptr<ScriptCompletion>(static_cast<ScriptCompletion*>(data))); };
  glib::guarded("a script completion", body);
}

}  // namespace

void WebViewScripts::execute_script(const std::string& script, ScriptCompletion done) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, &finished, new ScriptCompletion(std::move(done)));
}

}  // namespace host::gtk
