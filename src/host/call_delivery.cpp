#include "host/call_delivery.h"

#include <utility>

namespace host {

void OnceResponder::resolve(const Json& value) {
  if (claim() && inner_) inner_->resolve(value);
}

void OnceResponder::reject(const std::string& text) {
  if (claim() && inner_) inner_->reject(text);
}

std::string refusal_text(std::string_view command, std::string_view view_label) {
  return "command " + std::string(command) + " not allowed for view " + std::string(view_label);
}

std::string not_found_text(std::string_view command) { return "command " + std::string(command) + " not found"; }

void deliver_page_call(const GrantTable& grants, const CommandHandler& handler, Call call,
                       bool served_from_own_origin) {
  if (!command_allowed(grants, call.command, call.view_label, served_from_own_origin)) {
    reject_command(call, Error{refusal_text(call.command, call.view_label)});
    return;
  }
  if (!handler || !handler(call)) command_not_handled(call);
}

}  // namespace host
