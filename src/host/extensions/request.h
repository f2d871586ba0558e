#pragma once
// The requests that extension scripts send over the runtime's channel, read strictly: one JSON
// object with an `op` and the members that op needs, each of its expected type.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "host/extensions/storage.h"

namespace host::extensions {

struct StorageGet {
  StorageQuery query;
};
struct StorageSet {
  base::Json items;  // an object
};
struct StorageRemove {
  std::vector<std::string> keys;
};
struct StorageClear {};
struct SendMessage {
  base::Json message;
};
struct TabsQuery {
  base::Json filter;  // an object
};
struct CommandsGetAll {};
struct ExecuteScript {
  int64_t tab_id = 0;
  std::string function_source;
  base::Json args;  // a list
};

using Request = std::variant<StorageGet, StorageSet, StorageRemove, StorageClear, SendMessage, TabsQuery,
                             CommandsGetAll, ExecuteScript>;

// Reads one request. The error says what is wrong with it, for the caller's rejected promise.
base::Result<Request> parse_request(std::string_view text);

// Requests that only extension pages may make (a content script has storage and messaging only).
bool is_page_only(const Request& request);

}  // namespace host::extensions
