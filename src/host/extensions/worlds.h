#pragma once
// Where the runtime's scripts and channels live in a page. Each name is fixed by the registration
// that uses it, so the handler that receives a message knows which world sent it.

#include <string>
#include <string_view>

namespace host::extensions {

// Extension pages: the private world of the relay, and its channel.
inline constexpr std::string_view kRelayWorld = "obrinthal-extension-relay";
inline constexpr std::string_view kPageChannel = "obExtension";

// Web pages: one isolated world per extension, with a channel of its own.
inline std::string content_world_name(std::string_view extension_id) {
  return "obrinthal-extension-" + std::string(extension_id);
}
inline std::string content_channel_name(std::string_view extension_id) {
  return "obExtension_" + std::string(extension_id);
}

}  // namespace host::extensions
