// Handlers of the account-session commands; their bodies live in src/auth/.
#pragma once

#include "main/command_table.hpp"

namespace kelvaran {

// All synchronous: their network exchanges run on the calling thread.
CommandResult kelvaran_login_command(CommandContext& context);
CommandResult logout_command(CommandContext& context);
CommandResult refresh_session_command(CommandContext& context);
CommandResult submit_totp_command(CommandContext& context);

}  // namespace kelvaran
