// Reading a page call's arguments and answering it. The texts name the argument and the command so
// that a page author sees at once which call was malformed and how.

#include <exception>
#include <string>
#include <utility>

#include "base/thread.h"
#include "host/call_delivery.h"
#include "host/host.h"

namespace host {

namespace {

std::string invalid_args(std::string_view command, std::string_view key, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

Error missing_key(std::string_view command, std::string_view key) {
  return Error{
      invalid_args(command, key, "command " + std::string(command) + " missing required key " + std::string(key))};
}

Error wrong_type(std::string_view command, std::string_view key, const Json& found, std::string_view expected) {
  return Error{invalid_args(
      command, key,
      "invalid type: " + std::string(base::json_type_name(found)) + ", expected " + std::string(expected))};
}

// The argument under `key`, or nothing when the page did not send it.
const Json* find_arg(const Call& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

void answer_reject(Call& call, const std::string& text) {
  if (call.responder) call.responder->reject(text);
}

}  // namespace

Error invalid_command_arg(std::string_view command, std::string_view key, std::string_view message) {
  return Error{invalid_args(command, key, message)};
}

Result<App> command_app_handle(const Call& call, std::string_view command, std::string_view key) {
  // The host fills in the application of the calling view; a call without one is a broken call.
  if (!call.app.backend_ptr()) return missing_key(command, key);
  return call.app;
}

Result<Json> command_arg_value(const Call& call, std::string_view command, std::string_view key) {
  const Json* v = find_arg(call, key);
  if (!v) return missing_key(command, key);
  return *v;
}

Result<std::string> command_arg_string(const Call& call, std::string_view command, std::string_view key) {
  const Json* v = find_arg(call, key);
  if (!v) return missing_key(command, key);
  if (!v->is_string()) return wrong_type(command, key, *v, "a string");
  return v->get<std::string>();
}

Result<std::map<std::string, Json>> command_arg_map(const Call& call, std::string_view command, std::string_view key) {
  const Json* v = find_arg(call, key);
  if (!v) return missing_key(command, key);
  if (!v->is_object()) return wrong_type(command, key, *v, "a map");
  std::map<std::string, Json> out;
  for (auto it = v->begin(); it != v->end(); ++it) out.emplace(it.key(), it.value());
  return out;
}

void resolve_command(Call& call, const Result<Json>& result) {
  if (!call.responder) return;
  if (result) {
    call.responder->resolve(result.value());
  } else {
    call.responder->reject(result.error_text());
  }
}

void reject_command(Call& call, const Error& error) { answer_reject(call, error.text); }

void spawn_async_command(Call call, std::function<void(Call&)> body) {
  // The body's answer is the call's answer; a body that throws before answering still settles the
  // page's promise, with the failure's text, because the responder drops whatever comes second.
  auto shared = std::make_shared<Call>(std::move(call));
  Status started = base::spawn_thread(base::ThreadOptions{"async command", 0}, [shared, body = std::move(body)] {
    try {
      body(*shared);
    } catch (const std::exception& e) {
      answer_reject(*shared, e.what());
    } catch (...) {
      answer_reject(*shared, "command " + shared->command + " failed");
    }
  });
  if (!started) answer_reject(*shared, started.error_text());
}

void command_not_handled(Call& call) { answer_reject(call, not_found_text(call.command)); }

}  // namespace host
