#include "host/gtk/page_bridge.h"

#include "base/json.h"
#include "host/extensions/bounded_json.h"
#include "host/call_delivery.h"

namespace host::gtk {

Result<PageMessage> parse_page_message(std::string_view text) {
  auto parsed = extensions::parse_bounded_json(text);
  if (!parsed) return Error{"page message refused: " + parsed.error_text()};
  Json& message = parsed.value();
  if (!message.is_object()) return Error{"page message refused: not an object"};
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
    return Error{"page message refused: no command name"};
  auto args = message.find("args");
  if (args == message.end() || !args->is_object()) return Error{"page message refused: arguments are not an object"};
  return PageMessage{cmd->get<std::string>(), std::move(*args)};
}

std::string unread_refusal(std::string_view head, std::string_view view_label) {
  constexpr std::string_view start = R"({"cmd":")";
  if (head.starts_with(start)) {
    // The name is a JSON string: it ends at the first quote that no backslash escapes.
    for (std::size_t at = start.size(); at < head.size(); ++at) {
      if (head[at] == '\\') {
        ++at;
      } else if (head[at] == '"') {
        auto name = base::json_parse(head.substr(start.size() - 1, at - start.size() + 2));
        if (name && name->is_string() && !name->get_ref<const std::string&>().empty())
          return refusal_text(name->get_ref<const std::string&>(), view_label);
        break;
      }
    }
  }
  return "page message refused: view " + std::string(view_label) + " may call no command";
}

namespace {

// JSON text for the page, safe inside a script.
std::string script_json(const Json& value) { return base::json_dump(value, base::JsonChars::kEscaped); }

// Puts the JSON text of `value` in place of every `name` in `script`.
void put(std::string& script, std::string_view name, std::string_view value) {
  const std::string text = script_json(Json(std::string(value)));
  for (auto at = script.find(name); at != std::string::npos; at = script.find(name, at + text.size()))
    script.replace(at, name.size(), text);
}

const std::string& bridge_template() {
  static const std::string script = [] {
    std::string s = R"JS((function () {
  'use strict';
  if (window.__obDesktopHost) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[CHANNEL];
  const listeners = new Map();
  function send(cmd, args) {
    if (!channel) return Promise.reject(REFUSAL_BEFORE + String(cmd) + REFUSAL_AFTER);
    let text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return channel.postMessage(text).then(
      (reply) => (typeof reply === 'string' ? JSON.parse(reply) : null),
      (e) => { throw (e && typeof e.message === 'string') ? e.message : String(e); });
  }
  const host = {
    invoke: (cmd, args) => send(cmd, args),
    listen: (event, handler) => send(LISTEN, { event }).then((id) => {
      listeners.set(id, { event, handler });
      return id;
    }),
    unlisten: (event, id) => send(UNLISTEN, { event, id }).then(() => { listeners.delete(id); }),
    emit: (event, payload) => send(EMIT, { event, payload }),
    emitTo: (label, event, payload) => send(EMIT_TO, { label, event, payload }),
  };
  Object.defineProperty(host, '__dispatch', {
    value: (event, payload) => {
      for (const entry of Array.from(listeners.values())) {
        if (entry.event !== event) continue;
        try { entry.handler({ payload }); } catch (e) { console.error(e); }
      }
    },
  });
  Object.freeze(host);
  Object.defineProperty(window, '__obDesktopHost', { value: host, enumerable: false });
})();
)JS";
    put(s, "CHANNEL", kChannelName);
    put(s, "EMIT_TO", kEventEmitTo);  // before EMIT, which it contains
    put(s, "EMIT", kEventEmit);
    put(s, "UNLISTEN", kEventUnlisten);
    put(s, "LISTEN", kEventListen);
    return s;
  }();
  return script;
}

}  // namespace

std::string page_bridge_script(std::string_view view_label) {
  // The page puts the command's name into the host's own refusal text.
  constexpr std::string_view marker = "\x01";
  const std::string refusal = refusal_text(marker, view_label);
  const auto at = refusal.find(marker);
  std::string s = bridge_template();
  put(s, "REFUSAL_BEFORE", refusal.substr(0, at));
  put(s, "REFUSAL_AFTER", refusal.substr(at + marker.size()));
  return s;
}

std::string dispatch_script(std::string_view event, const Json& payload) {
  return "window.__obDesktopHost && window.__obDesktopHost.__dispatch(" + script_json(Json(std::string(event))) + ", " +
         script_json(payload) + ");";
}

}  // namespace host::gtk
