#include "host/gtk/page_bridge.h"

#include "base/json.h"
#include "host/call_delivery.h"
#include "host/extensions/bounded_json.h"

namespace host::gtk {
namespace js {
extern const char page_bridge[];
}  // namespace js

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

// JSON text for the page's bridge, written in ASCII; the plain form would give the page the same
// values (base/json.h).
std::string script_json(const Json& value) { return base::json_dump(value, base::JsonChars::kEscaped); }

// Puts the JSON text of `value` in place of every `name` in `script`.
void put(std::string& script, std::string_view name, std::string_view value) {
  const std::string text = script_json(Json(std::string(value)));
  for (auto at = script.find(name); at != std::string::npos; at = script.find(name, at + text.size()))
    script.replace(at, name.size(), text);
}

const std::string& bridge_template() {
  static const std::string script = [] {
    std::string s = js::page_bridge;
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
