#pragma once
// The engine's own script execution for with_native_view: the page's main world, the result as
// JSON text, or the exception's message as an error outcome.

#include <webkit2/webkit2.h>

#include "host/host.h"

namespace host::gtk {

class WebViewScripts final : public NativeView {
 public:
  explicit WebViewScripts(WebKitWebView* view) : view_(view) {}
  void execute_script(const std::string& script, ScriptCompletion done) override;

 private:
  WebKitWebView* view_;
};

}  // namespace host::gtk
