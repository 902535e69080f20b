/*
 * Adapts the mode-list bodies to command handlers. Each body answers with either a JSON text,
 * which is parsed into the resolution value, or a refusal text, which is sent back as the
 * rejection. The manifest refresh is given a session source, the personal manifest refresh, a
 * runner that waits on the runtime's blocking pool, and a sink for launcher log lines.
 */
#include "main/config_commands.hpp"

#include <exception>
#include <functional>
#include <utility>

#include <nlohmann/json.hpp>

#include "auth/session_source.hpp"
#include "commands/modes.hpp"
#include "config/manifest_refresh.hpp"
#include "main/async_runtime.hpp"
#include "utils/launcher_events.hpp"

namespace kelvaran {
namespace {

// The body's JSON text as the resolution value, or its refusal text as the rejection.
CommandResult answer_of(const ModeListAnswer& answer) {
    if (!answer) {
        return reject(answer.error());
    }
    try {
        // A text that is not valid JSON makes the parser throw, and its message becomes the
        // rejection, so no exception escapes the handler.
        return nlohmann::json::parse(*answer);
    } catch (const std::exception& error) {
        return reject(error.what());
    }
}

}  // namespace

CommandResult get_modes_command(CommandContext&) {
    return answer_of(get_modes());
}

CommandResult refresh_manifest_command(CommandContext& context) {
    const RefreshManifestDeps deps{
        stored_session_source(),
        default_personal_manifest_refresh(),
        [&runtime = context.runtime](std::function<ManifestRefreshOutcome()> work) {
            return runtime.spawn_blocking(std::move(work)).wait();
        },
        [](std::string_view level, std::string_view message) { emit_launcher_log(level, message); },
    };
    return answer_of(refresh_manifest(deps));
}

}  // namespace kelvaran
