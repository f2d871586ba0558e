#include "shortcuts/keys_arg.h"

#include "shortcuts/keys_reader.h"

namespace shortcuts {

base::Result<Keys> read_keys_arg(const host::Call& call) {
  constexpr std::string_view kCommand = "save_shortcuts";
  constexpr std::string_view kKey = "keys";
  auto wrap = [&](base::Result<Keys> keys) -> base::Result<Keys> {
    if (!keys) return host::invalid_command_arg(kCommand, kKey, keys.error_text());
    return keys;
  };
  // The value is read where it lies: copying a deeply nested value would recurse once per level.
  if (call.args.is_object()) {
    if (auto it = call.args.find(kKey); it != call.args.end()) return wrap(keys_from_json(*it));
  }
  // Absent: the host's own reader words the error.
  auto fetched = host::command_arg_value(call, kCommand, kKey);
  if (!fetched) return fetched.error();
  return wrap(keys_from_json(*fetched));
}

}  // namespace shortcuts
