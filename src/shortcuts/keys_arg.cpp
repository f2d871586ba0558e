#include "shortcuts/keys_arg.h"

#include "shortcuts/keys_reader.h"

namespace shortcuts {

base::Result<Keys> read_keys_arg(const host::Call& call) {
  constexpr std::string_view kCommand = "save_shortcuts";
  constexpr std::string_view kKey = "keys";
  auto raw = host::command_arg_value(call, kCommand, kKey);
  if (!raw) return raw.error();  // already the host's invalid-argument error
  auto keys = keys_from_json(*raw);
  if (!keys) return host::invalid_command_arg(kCommand, kKey, keys.error_text());
  return keys;
}

}  // namespace shortcuts
