// Commands of the shell itself: the tray labels, opening a link in the browser, the version.
#pragma once

#include <memory>

#include "main/command_table.hpp"
#include "platform/opener.hpp"

namespace kelvaran {

CommandResult set_tray_labels_command(CommandContext& context);
CommandResult open_external_command(CommandContext& context);
CommandResult get_app_version_command(CommandContext& context);

// The handler open_external hands allowed URLs to (the system's by default; tests record).
void use_opener(std::shared_ptr<platform::Opener> opener);
// That handler, for the other commands that open a page in the browser.
std::shared_ptr<platform::Opener> url_opener();

}  // namespace kelvaran
