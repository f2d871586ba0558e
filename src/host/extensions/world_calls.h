#pragma once
// The runtime's calls into page worlds, and its answers to the channel's messages.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "host/glib/gobject.h"
#include "host/glib/webkit.h"

namespace host::extensions {

// The answer to one channel message: a JSON value or an error text, given once (later ones are
// ignored). The page's promise rejects when the answer is dropped unsent.
class ChannelReply {
 public:
  ChannelReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ChannelReply(const ChannelReply&) = delete;
  ChannelReply& operator=(const ChannelReply&) = delete;

  void value(const base::Json& value);
  void fail(const std::string& text);

 private:
  glib::ScriptReply reply_;
  glib::Owned<JSCContext> context_;
  bool answered_ = false;
};

// Hands a storage change or a message to the `__obExtensionDeliver` of `world` in the view's main
// frame; `done` gets the answer object, or nothing when the world did not answer with one.
using DeliveryDone = std::function<void(std::optional<base::Json> answer)>;
void deliver_to_world(WebKitWebView* view, const std::string& world, std::string_view kind, const base::Json& payload,
                      DeliveryDone done);

// Runs the function whose source is `function_source` with `args` (a list) in `world` of the view's
// main frame, and waits for the promise it may return. `done` gets its JSON-able result (null for
// undefined) or the error's text.
void run_function_in_world(WebKitWebView* view, const std::string& world, const std::string& function_source,
                           const base::Json& args, std::function<void(base::Result<base::Json>)> done);

}  // namespace host::extensions
