#pragma once
// The runtime's scripts, as the engine injects them.

#include <string>
#include <string_view>

namespace host::extensions {

// The main world of an extension page: defines `chrome` (does nothing outside chrome-extension:).
std::string extension_page_script();
// The runtime's private world of an extension page: the relay to the channel.
std::string extension_relay_script();
// An extension's isolated world of a web page: defines `chrome` there over the channel `channel`.
std::string content_world_script(std::string_view extension_id, std::string_view channel);

}  // namespace host::extensions
