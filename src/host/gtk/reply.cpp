#include "host/gtk/reply.h"

#include "base/json.h"

namespace host::gtk {

ReplyResponder::ReplyResponder(std::shared_ptr<MainQueue> queue, WebKitScriptMessageReply* reply, JSCContext* js)
    : queue_(std::move(queue)), reply_(glib::retain_reply(reply)), js_(glib::retain(js)) {}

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
  // The references go with the answer, or with the queue's pending work when the loop ends, on the
  // main thread. A post that fails has found the loop ended: the page is gone with the process, and
  // the references are left to go with it, since no other thread may drop them.
  struct Page {
    std::shared_ptr<MainQueue> queue;
    glib::ScriptReply reply;
    glib::Owned<JSCContext> js;
    ~Page() {
      if (queue->on_main_thread()) return;
      (void)reply.release();
      (void)js.release();
    }
  };
  auto send = [page = std::shared_ptr<Page>(new Page{queue_, std::move(reply_), std::move(js_)}),
               value = std::move(value), error = std::move(error)] {
    if (value) {
      auto text = glib::adopt(jsc_value_new_string(page->js.get(), value->c_str()));
      webkit_script_message_reply_return_value(page->reply.get(), text.get());
    } else {
      webkit_script_message_reply_return_error_message(page->reply.get(), error.c_str());
    }
  };
  if (queue_->on_main_thread()) {
    send();
  } else {
    (void)queue_->post(std::move(send));
  }
}

}  // namespace host::gtk
