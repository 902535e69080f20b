// Handlers of the account commands that read the session or reach the account server and the
// website on the player's behalf; their bodies live in src/auth/ and src/commands/sso.
#pragma once

#include "main/command_table.hpp"

namespace kelvaran {

// All asynchronous: their blocking work runs on the runtime's blocking pool.
CommandResult get_auth_status_command(CommandContext& context);
CommandResult get_vesko_shards_command(CommandContext& context);
CommandResult fetch_skin_command(CommandContext& context);
CommandResult get_account_urls_command(CommandContext& context);
// The start commands open the page with the same handler as open_external (url_opener()).
CommandResult start_website_sso_command(CommandContext& context);
CommandResult poll_website_sso_result_command(CommandContext& context);
CommandResult start_discord_auth_command(CommandContext& context);
CommandResult poll_discord_result_command(CommandContext& context);

}  // namespace kelvaran
