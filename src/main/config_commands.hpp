// Handlers of the mode-list commands; their bodies live in commands/modes.hpp.
#pragma once

#include "main/command_table.hpp"

namespace kelvaran {

CommandResult get_modes_command(CommandContext& context);
// Runs its network work on the runtime's blocking pool.
CommandResult refresh_manifest_command(CommandContext& context);

}  // namespace kelvaran
