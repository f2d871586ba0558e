// The host's wording of an argument that cannot be read: it names the argument and the command, so a
// page author sees at once which call was malformed and how.

#include <string>

#include "host/host.h"

namespace host {

Error invalid_command_arg(std::string_view command, std::string_view key, std::string_view message) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
               std::string(message)};
}

}  // namespace host
