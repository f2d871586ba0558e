#pragma once
// Owners for the engine's reference-counted records, which are not GObjects: user scripts, user
// style sheets and script-message replies. Only the parts of the host that link WebKit include it.

#include <webkit2/webkit2.h>

#include <memory>

#include "host/glib/resources.h"

namespace host::glib {

using UserScript = std::unique_ptr<WebKitUserScript, FreeWith<webkit_user_script_unref>>;
using UserStyleSheet = std::unique_ptr<WebKitUserStyleSheet, FreeWith<webkit_user_style_sheet_unref>>;
using ScriptReply = std::unique_ptr<WebKitScriptMessageReply, FreeWith<webkit_script_message_reply_unref>>;

// Takes a new reference to a reply the signal lends ("transfer none").
inline ScriptReply retain_reply(WebKitScriptMessageReply* reply) {
  return ScriptReply(reply ? webkit_script_message_reply_ref(reply) : nullptr);
}

}  // namespace host::glib
