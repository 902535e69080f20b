// Handlers of the account-session commands; their bodies live in src/auth/.
#pragma once

#include "main/command_table.hpp"

namespace kelvaran {

// Synchronous: the renewal's network exchange runs on the calling thread.
CommandResult refresh_session_command(CommandContext& context);

}  // namespace kelvaran
