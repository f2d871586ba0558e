/*
 * Parses a message that a page posted, as JSON with limits on size and nesting, into one Request
 * variant. The message's "op" string picks the variant. Each operation checks only its own
 * members, and every error starts with the operation's name. is_page_only tells three kinds of
 * request apart from the rest.
 */
#include "host/extensions/request.h"

#include "host/extensions/bounded_json.h"

namespace host::extensions {
namespace {

using base::Json;

base::Error bad(std::string_view op, std::string_view what) {
  return base::error(std::string(op) + ": " + std::string(what));
}

// Called only on arrays. One non-string element refuses the whole list.
base::Result<std::vector<std::string>> key_list(const Json& value) {
  std::vector<std::string> keys;
  for (const Json& item : value) {
    if (!item.is_string()) return base::error("keys must be strings");
    keys.push_back(item.get<std::string>());
  }
  return keys;
}

base::Result<Request> storage_get(const Json& body) {
  auto it = body.find("keys");
  // An absent or null "keys" gives the empty alternative.
  if (it == body.end() || it->is_null()) return Request{StorageGet{std::monostate{}}};
  if (it->is_string()) return Request{StorageGet{it->get<std::string>()}};
  if (it->is_object()) return Request{StorageGet{*it}};
  if (it->is_array()) {
    auto keys = key_list(*it);
    if (!keys) return bad("storage.get", keys.error_text());
    return Request{StorageGet{std::move(*keys)}};
  }
  return bad("storage.get", "keys must be a string, a list of strings, an object or nothing");
}

base::Result<Request> storage_remove(const Json& body) {
  auto it = body.find("keys");
  // A single key string becomes a one-element list, so the remove request always carries a list.
  if (it != body.end() && it->is_string()) return Request{StorageRemove{{it->get<std::string>()}}};
  if (it != body.end() && it->is_array()) {
    auto keys = key_list(*it);
    if (!keys) return bad("storage.remove", keys.error_text());
    return Request{StorageRemove{std::move(*keys)}};
  }
  return bad("storage.remove", "keys must be a string or a list of strings");
}

base::Result<Request> execute_script(const Json& body) {
  constexpr std::string_view op = "scripting.executeScript";
  auto tab = body.find("tabId");
  if (tab == body.end() || !tab->is_number_integer()) return bad(op, "target.tabId must be a whole number");
  auto func = body.find("func");
  // An empty source string is refused along with a missing or non-string one.
  if (func == body.end() || !func->is_string() || func->get_ref<const std::string&>().empty()) {
    return bad(op, "func must be a function");
  }
  Json args = Json::array();
  if (auto it = body.find("args"); it != body.end()) {
    if (!it->is_array()) return bad(op, "args must be a list");
    args = *it;
  }
  // "world" may be absent, null or "ISOLATED". Any other value is refused.
  if (auto world = body.find("world"); world != body.end() && !world->is_null() && *world != "ISOLATED") {
    return bad(op, "only the isolated world is available");
  }
  return Request{ExecuteScript{tab->get<int64_t>(), func->get<std::string>(), std::move(args)}};
}

}  // namespace

base::Result<Request> parse_request(std::string_view text) {
  auto parsed = parse_bounded_json(text);
  if (!parsed) return parsed.error();
  const Json& body = *parsed;
  if (!body.is_object()) return base::error("the message must be an object");
  auto op_it = body.find("op");
  if (op_it == body.end() || !op_it->is_string()) return base::error("the message names no operation");
  const std::string& op = op_it->get_ref<const std::string&>();

  if (op == "storage.get") return storage_get(body);
  if (op == "storage.set") {
    auto items = body.find("items");
    if (items == body.end() || !items->is_object()) return bad(op, "items must be an object");
    return Request{StorageSet{*items}};
  }
  if (op == "storage.remove") return storage_remove(body);
  if (op == "storage.clear") return Request{StorageClear{}};
  if (op == "runtime.sendMessage") {
    auto message = body.find("message");
    if (message == body.end()) return bad(op, "no message");
    return Request{SendMessage{*message}};
  }
  if (op == "tabs.query") {
    auto filter = body.find("query");
    if (filter == body.end() || !filter->is_object()) return bad(op, "the query must be an object");
    return Request{TabsQuery{*filter}};
  }
  if (op == "commands.getAll") return Request{CommandsGetAll{}};
  if (op == "scripting.executeScript") return execute_script(body);
  // The operation name in the message is cut to 64 characters, so a long posted name does not fill
  // the error.
  return base::error("unknown operation \"" + op.substr(0, 64) + "\"");
}

// True for tab queries, command lists and script execution. Every other request kind gives false.
bool is_page_only(const Request& request) {
  return std::holds_alternative<TabsQuery>(request) || std::holds_alternative<CommandsGetAll>(request) ||
         std::holds_alternative<ExecuteScript>(request);
}

}  // namespace host::extensions
