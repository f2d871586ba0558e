#pragma once
// The engine's own script execution for with_native_view: the page's main world, the result as
// JSON text, or the exception's message as an error outcome.

#include <webkit2/webkit2.h>

#include "base/thread_check.h"
#include "host/host.h"

namespace host::gtk {

class WebViewScripts final : public NativeView {
 public:
  WebViewScripts(WebKitWebView* view, const base::ThreadChecker& main_thread)
      : view_(view), main_thread_(main_thread) {}
  void execute_script(const std::string& script, ScriptCompletion done) override;

 private:
  WebKitWebView* view_;
  const base::ThreadChecker& main_thread_;
};

}  // namespace host::gtk
