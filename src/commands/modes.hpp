// The mode-list commands: get_modes answers the local configuration; refresh_manifest answers
// the configuration refreshed from the signed manifest, else the last trusted copy. Both answer
// the compact JSON of a LauncherConfig and refuse with a bare text.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "config/manifest_refresh.hpp"
#include "platform/clock.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::string_view kCommandsLogTarget = "kelvaran_launcher::commands";
inline constexpr std::string_view kNoManifestUrl = "NO_MANIFEST_URL";
inline constexpr std::string_view kRefreshedRemotePerfMark = "manifest.refreshed_remote";
inline constexpr std::string_view kManifestRefusedUserWarning =
    "The mode list served by the server was refused (it did not verify). Keeping the last "
    "trusted copy.";

// The answer body (compact JSON text), or the refusal text.
using ModeListAnswer = Result<std::string>;

ModeListAnswer get_modes();

using ManifestRefreshOutcome = Result<LauncherConfig, ManifestError>;
// Runs blocking work off the asynchronous workers and waits for it: its value, or the runtime's
// text when it ended without one.
using RunBlocking =
    std::function<Result<ManifestRefreshOutcome>(std::function<ManifestRefreshOutcome()>)>;
// A line for the user's log panel: level ("warn") and message.
using EmitLauncherLog = std::function<void(std::string_view level, std::string_view message)>;

struct RefreshManifestDeps {
    SessionSource& sessions;
    PersonalManifestRefresh refresh;
    RunBlocking run_blocking;
    EmitLauncherLog emit_launcher_log;
    const platform::Clock& clock = platform::system_clock();
};

// The blocking part: reads the session and the renewal counter, then refreshes with a renewal
// callback bound to that counter value.
ManifestRefreshOutcome refresh_manifest_blocking(SessionSource& sessions,
                                                 const PersonalManifestRefresh& refresh,
                                                 const std::string& manifest_url,
                                                 const LauncherConfig& local,
                                                 const std::filesystem::path& cache_path);

ModeListAnswer refresh_manifest(const RefreshManifestDeps& deps);

}  // namespace kelvaran
