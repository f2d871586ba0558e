/*
 * Routes a page's call in a fixed order: the grant check refuses first, the four event commands
 * are answered by EventCommands against the given view targets, and any other command goes to the
 * application's handler. A missing handler or one returning false ends in a not-found rejection.
 */
#include "host/call_delivery.h"

#include <utility>

namespace host {
namespace {

bool is_event_command(std::string_view command) {
  return command == kEventListen || command == kEventUnlisten || command == kEventEmit || command == kEventEmitTo;
}

}  // namespace

void OnceResponder::resolve(const Json& value) {
  // claim() runs before the null check, so even with no inner responder the first answer uses up
  // the call.
  if (claim() && inner_) inner_->resolve(value);
}

void OnceResponder::reject(const std::string& text) {
  if (claim() && inner_) inner_->reject(text);
}

std::string refusal_text(std::string_view command, std::string_view view_label) {
  return "command " + std::string(command) + " not allowed for view " + std::string(view_label);
}

std::string not_found_text(std::string_view command) { return "command " + std::string(command) + " not found"; }

void EventCommands::answer(Call& call, const EventTargets& targets) {
  const std::string command = call.command;
  // All four event commands need a string "event", unlisten included.
  auto event = command_arg_string(call, command, "event");
  if (!event) return reject_command(call, event.error());
  // Ids count up from 1 per EventCommands: the first listen gets 1, the next 2.
  if (command == kEventListen) return resolve_command(call, Json(next_listener_++));
  if (command == kEventUnlisten) {
    auto id = command_arg_value(call, command, "id");
    if (!id) return reject_command(call, id.error());
    // The id is only type-checked; the host keeps no listeners, so any unsigned number resolves.
    if (!id->is_number_unsigned())
      return reject_command(call, Error{"invalid id for " + command + ": not a listener id"});
    return resolve_command(call, Json(nullptr));
  }
  const Json payload = call.args.contains("payload") ? call.args["payload"] : Json(nullptr);
  if (command == kEventEmit) {
    // Emit to every view ignores each view's failure and still resolves.
    for (const auto& label : targets.labels()) (void)targets.emit(label, *event, payload);
    return resolve_command(call, Json(nullptr));
  }
  auto target = command_arg_string(call, command, "label");
  if (!target) return reject_command(call, target.error());
  // emit_to rejects with the target's own error text, such as an unknown label.
  if (auto sent = targets.emit(*target, *event, payload); !sent) return reject_command(call, sent.error());
  resolve_command(call, Json(nullptr));
}

void deliver_page_call(const GrantTable& grants, const CommandHandler& handler, Call call, bool served_from_own_origin,
                       EventCommands& events, const EventTargets& targets) {
  if (!command_allowed(grants, call.command, call.view_label, served_from_own_origin)) {
    reject_command(call, Error{refusal_text(call.command, call.view_label)});
    return;
  }
  if (is_event_command(call.command)) return events.answer(call, targets);
  if (!handler || !handler(call)) command_not_handled(call);
}

}  // namespace host
