#pragma once
// How a platform hands a page's call to the application: the once-only answer and the grant check
// in front of the command handler. Both platforms deliver calls through here, so a page sees the
// same refusals and the same answer rules whichever host runs it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace host {

// Passes the first answer on to `inner` and drops every later one, so that a command answered
// twice (a body that resolves and then throws, say) settles the page's promise once.
class OnceResponder final : public Responder {
 public:
  explicit OnceResponder(std::shared_ptr<Responder> inner) : inner_(std::move(inner)) {}
  void resolve(const Json& value) override;
  void reject(const std::string& text) override;
  bool answered() const { return answered_.load(); }

 private:
  bool claim() { return !answered_.exchange(true); }

  std::shared_ptr<Responder> inner_;
  std::atomic<bool> answered_{false};
};

// The refusal of a call that no grant admits.
std::string refusal_text(std::string_view command, std::string_view view_label);
// The rejection of a call that the command handler does not know.
std::string not_found_text(std::string_view command);

// What the event commands reach: the views there are, and sending one of them an event.
struct EventTargets {
  std::function<std::vector<std::string>()> labels;
  std::function<Status(std::string_view label, std::string_view event, const Json& payload)> emit;
};

// The host's side of the event commands (listen, unlisten, emit, emit_to), which the application's
// command handler never sees: a listener id for each listen, and events sent to one view or to every
// view. The pages keep their listeners themselves.
class EventCommands {
 public:
  void answer(Call& call, const EventTargets& targets);

 private:
  std::atomic<std::uint64_t> next_listener_{1};
};

// Delivers one call on the main thread: refused unless a grant admits it, an event command answered
// by `events`, anything else handed to the handler and rejected as not found when the handler
// declines it. `call.responder` should be a OnceResponder so that the host's own rejection never
// follows an answer the handler gave.
void deliver_page_call(const GrantTable& grants, const CommandHandler& handler, Call call, bool served_from_own_origin,
                       EventCommands& events, const EventTargets& targets);

}  // namespace host
