#pragma once
// The answer to one page message: the engine's script-message reply, answered once and only on the
// main thread, from whichever thread the command finishes on.

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "host/glib/gobject.h"
#include "host/glib/webkit.h"
#include "host/gtk/main_queue.h"
#include "host/host.h"

namespace host::gtk {

class ReplyResponder final : public Responder {
 public:
  ReplyResponder(std::shared_ptr<MainQueue> queue, WebKitScriptMessageReply* reply, JSCContext* js);
  // A call dropped unanswered is rejected, so the page's promise always settles.
  ~ReplyResponder() override;

  void resolve(const Json& value) override;
  void reject(const std::string& text) override;

 private:
  void deliver(std::optional<std::string> value, std::string error);

  std::shared_ptr<MainQueue> queue_;
  glib::ScriptReply reply_;  // given up by deliver
  glib::Owned<JSCContext> js_;
  std::atomic<bool> answered_{false};
};

}  // namespace host::gtk
