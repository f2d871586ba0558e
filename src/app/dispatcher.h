#pragma once
// The page-command dispatcher: matches a command by name, reads its arguments in order, runs its
// body and answers the page once.

#include <string_view>
#include <vector>

#include "host/host.h"

namespace app {

// True when the call was answered or its task started; false, with the call unanswered, when the
// name is not a command: the host that delivered it answers that.
bool dispatch_command(host::Call& call);

// Every command name dispatch_command knows, in no particular order.
std::vector<std::string_view> dispatched_commands();

}  // namespace app
