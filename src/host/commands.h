#pragma once
// Page commands: a call as the host hands it to the application's command handler, the readers of
// its arguments, its answer, and the host's check of who may call what.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/app_context.h"
#include "host/handles.h"

namespace host {

class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(const Json& value) = 0;
  virtual void reject(const std::string& text) = 0;
};

// A call as the host hands it to the command handler. The view label is the host's knowledge of
// which view sent it, never anything the page said.
struct Call {
  std::string command;
  Json args;  // the argument object from the page
  std::string view_label;
  App app;
  std::shared_ptr<Responder> responder;  // answers once; later answers are ignored
};

using CommandHandler = std::function<bool(Call&)>;

Result<App> command_app_handle(const Call& call, std::string_view command, std::string_view key);
Result<std::string> command_arg_string(const Call& call, std::string_view command, std::string_view key);
Result<std::map<std::string, Json>> command_arg_map(const Call& call, std::string_view command, std::string_view key);
// The raw value; an error naming the command and key when it is absent.
Result<Json> command_arg_value(const Call& call, std::string_view command, std::string_view key);
// The host's invalid-argument error for the argument `key` of `command`, around a reader's message
// (what was found and what was expected). For readers of their own, such as a record read from the
// raw value.
Error invalid_command_arg(std::string_view command, std::string_view key, std::string_view message);
void resolve_command(Call& call, const Result<Json>& result);
void reject_command(Call& call, const Error& error);
// Runs `body` on a worker thread; the body answers the call once.
void spawn_async_command(Call call, std::function<void(Call&)> body);
// The handler does not know the command: the host rejects it with a text naming it.
void command_not_handled(Call& call);

// The host's check of a call: true when a grant for `command` matches the calling view's label and
// the view currently shows an own page.
bool command_allowed(const GrantTable& grants, std::string_view command, std::string_view view_label,
                     bool served_from_own_origin);
// Whether any grant at all admits calls from the view as it is now. A view that holds none is
// refused whatever it sends, so the host need not read its messages to answer them.
bool view_holds_grant(const GrantTable& grants, std::string_view view_label, bool served_from_own_origin);

// Sends `event` with `payload` to the listeners of the view `label`, in the order sent; with no
// listener it is lost.
Status emit_to_view(const App& app, std::string_view label, std::string_view event, const Json& payload);

}  // namespace host
