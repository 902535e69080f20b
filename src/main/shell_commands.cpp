/*
 * Serves the shell commands and keeps the process-wide opener that open_external hands URLs to.
 * The opener is made lazily on first use and can be swapped by use_opener, and both paths take one
 * mutex. url_opener returns a shared copy, so a swap does not free an opener that a command is
 * still using.
 */
#include "main/shell_commands.hpp"

#include <mutex>

#include "tray/tray.hpp"
#include "utils/app_version.hpp"
#include "utils/open_external.hpp"

namespace kelvaran {
namespace {

std::mutex opener_mutex;
std::shared_ptr<platform::Opener> current_opener;

}  // namespace

std::shared_ptr<platform::Opener> url_opener() {
    std::lock_guard lock(opener_mutex);
    if (!current_opener) {
        current_opener = platform::make_system_opener();
    }
    return current_opener;
}

void use_opener(std::shared_ptr<platform::Opener> replacement) {
    std::lock_guard lock(opener_mutex);
    current_opener = std::move(replacement);
}

CommandResult set_tray_labels_command(CommandContext& context) {
    auto open = context.args.text("open");
    auto quit = context.args.text("quit");
    if (!open || !quit) {
        // Reports the first argument that failed, checking open before quit.
        return reject(!open ? open.error() : quit.error());
    }
    if (auto handed = set_tray_labels(context.app, *open, *quit); !handed) {
        return reject(handed.error());
    }
    return nlohmann::json(nullptr);
}

CommandResult open_external_command(CommandContext& context) {
    auto url = context.args.text("url");
    if (!url) {
        return reject(url.error());
    }
    auto opened = open_external(*url_opener(), *url);
    if (!opened) {
        return reject(opened.error());
    }
    // The resolution value is whatever open_external reported.
    return nlohmann::json(*opened);
}

CommandResult get_app_version_command(CommandContext&) {
    return nlohmann::json(app_version_string());
}

}  // namespace kelvaran
