#include "host/gtk/page_bridge.h"

#include "base/json.h"

namespace host::gtk {

Result<PageMessage> parse_page_message(std::string_view text) {
  if (text.size() > kMaxPageMessageBytes) return Error{"page message refused: larger than 1 MiB"};
  auto parsed = base::json_parse(text);
  if (!parsed) return Error{"page message refused: not JSON: " + parsed.error_text()};
  Json& message = parsed.value();
  if (!message.is_object()) return Error{"page message refused: not an object"};
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
    return Error{"page message refused: no command name"};
  auto args = message.find("args");
  if (args == message.end() || !args->is_object()) return Error{"page message refused: arguments are not an object"};
  return PageMessage{cmd->get<std::string>(), std::move(*args)};
}

std::string json_text(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

const std::string& bridge_script() {
  static const std::string script = [] {
    std::string s = R"JS((function () {
  'use strict';
  if (window.__obDesktopHost) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[CHANNEL];
  const post = channel ? channel.postMessage.bind(channel)
                       : () => Promise.reject(new Error('page commands are unavailable'));
  const listeners = new Map();
  function send(cmd, args) {
    let text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return post(text).then(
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
    auto put = [&s](std::string_view name, std::string_view value) {
      for (auto at = s.find(name); at != std::string::npos; at = s.find(name, at))
        s.replace(at, name.size(), json_text(Json(std::string(value))));
    };
    put("CHANNEL", kChannelName);
    put("EMIT_TO", kEventEmitTo);  // before EMIT, which it contains
    put("EMIT", kEventEmit);
    put("UNLISTEN", kEventUnlisten);
    put("LISTEN", kEventListen);
    return s;
  }();
  return script;
}

std::string dispatch_script(std::string_view event, const Json& payload) {
  return "window.__obDesktopHost && window.__obDesktopHost.__dispatch(" + json_text(Json(std::string(event))) + ", " +
         json_text(payload) + ");";
}

bool is_own_origin(const std::optional<Url>& committed) {
  return committed && committed->origin() == std::string(kOwnScheme) + "://" + std::string(kOwnHost);
}

}  // namespace host::gtk
