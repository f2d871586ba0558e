#include "host/gtk/reply.h"

#include "base/json.h"

namespace host::gtk {

ReplyResponder::ReplyResponder(std::shared_ptr<MainQueue> queue, WebKitScriptMessageReply* reply, JSCContext* js)
    : queue_(std::move(queue)),
      reply_(webkit_script_message_reply_ref(reply)),
      js_(JSC_CONTEXT(g_object_ref(js))) {}

ReplyResponder::~ReplyResponder() {
  if (!answered_.exchange(true)) deliver(std::nullopt, "the command was not answered");
}

void ReplyResponder::resolve(const Json& value) {
  if (!answered_.exchange(true)) deliver(base::json_dump(value, base::JsonChars::kEscaped), {});
}

void ReplyResponder::reject(const std::string& text) {
  if (!answered_.exchange(true)) deliver(std::nullopt, text);
}

void ReplyResponder::deliver(std::optional<std::string> value, std::string error) {
  auto send = [reply = reply_, js = js_, value = std::move(value), error = std::move(error)] {
    if (value) {
      JSCValue* text = jsc_value_new_string(js, value->c_str());
      webkit_script_message_reply_return_value(reply, text);
      g_object_unref(text);
    } else {
      webkit_script_message_reply_return_error_message(reply, error.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  };
  reply_ = nullptr;
  js_ = nullptr;
  if (queue_->on_main_thread()) {
    send();
  } else {
    // Once the loop has ended the page is gone with the process, and the references with it.
    (void)queue_->post(std::move(send));
  }
}

}  // namespace host::gtk
