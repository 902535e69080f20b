/*
 * Answers the two mode-list commands with the compact JSON of a LauncherConfig. get_modes loads
 * the local configuration and serializes it. refresh_manifest loads the local configuration and
 * requires a non-empty manifest URL and a cache path. It then runs refresh_manifest_blocking
 * through the injected run_blocking, which reads the session and its renewal counter before
 * calling the refresh. On success it records a perf mark and answers the refreshed configuration;
 * on a manifest error it logs, rereads the local file and answers the usable cache completed from
 * it.
 */
#include "commands/modes.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "config/config_loader.hpp"
#include "config/file_io.hpp"
#include "config/paths.hpp"
#include "models/mode_merge.hpp"
#include "perf/perf.hpp"
#include "utils/log.hpp"

namespace kelvaran {
namespace {

// A serialization failure becomes the command's refusal text instead of a body.
ModeListAnswer answer_with(LauncherConfig config) {
    auto body = launcher_config_to_json(std::move(config));
    if (!body) {
        return fail(body.error());
    }
    return std::move(body).value();
}

// The cached configuration when it reads, parses and lists a mode.
std::optional<LauncherConfig> usable_cache(const std::filesystem::path& cache_path) {
    auto text = read_text_file(cache_path);
    if (!text) {
        return std::nullopt;
    }
    auto cached = parse_launcher_config(*text);
    if (!cached || cached->modes.empty()) {
        return std::nullopt;
    }
    return std::move(cached).value();
}

}  // namespace

ModeListAnswer get_modes() {
    auto config = load_local_config();
    if (!config) {
        return fail(config.error());
    }
    return answer_with(std::move(config).value());
}

ManifestRefreshOutcome refresh_manifest_blocking(SessionSource& sessions,
                                                 const PersonalManifestRefresh& refresh,
                                                 const std::string& manifest_url,
                                                 const LauncherConfig& local,
                                                 const std::filesystem::path& cache_path) {
    const std::optional<StoredSession> session = sessions.load();
    const std::uint64_t generation = sessions.generation();
    // The callback passes renew the counter value read right after load, not a value read when it
    // is called; sessions is held by reference and must outlive the callback.
    const RenewSession renew = [&sessions, generation] { return sessions.renew(generation); };
    return refresh(manifest_url, session, renew, local, cache_path);
}

ModeListAnswer refresh_manifest(const RefreshManifestDeps& deps) {
    auto local = load_local_config();
    if (!local) {
        return fail(local.error());
    }
    if (!local->manifest_url || local->manifest_url->empty()) {
        return fail(std::string(kNoManifestUrl));
    }
    auto cache_path = manifest_cache_path();
    if (!cache_path) {
        return fail(cache_path.error());
    }
    const auto start = deps.clock.steady_now();
    // The URL, configuration and cache path are copied into the lambda, so the blocking work does
    // not refer to this frame's locals; only sessions is shared by reference.
    auto outcome =
        deps.run_blocking([&sessions = deps.sessions, refresh = deps.refresh,
                           url = *local->manifest_url, config = *local, path = *cache_path]() {
            return refresh_manifest_blocking(sessions, refresh, url, config, path);
        });
    if (!outcome) {
        return fail(outcome.error());
    }
    if (outcome->ok()) {
        const auto elapsed = deps.clock.steady_now() - start;
        // A negative elapsed time from the clock is recorded as 0 ms.
        const double phase_ms =
            elapsed.count() < 0 ? 0.0 : std::chrono::duration<double, std::milli>(elapsed).count();
        LauncherConfig refreshed = std::move(*outcome).value();
        record_perf_mark(kRefreshedRemotePerfMark, phase_ms, refreshed.modes.size());
        return answer_with(std::move(refreshed));
    }
    const ManifestError& error = outcome->error();
    if (error.kind == ManifestErrorKind::Refused) {
        log_warn(kCommandsLogTarget,
                 "[SECURITY] Remote manifest refused: {} \xE2\x80\x94 keeping the cached copy",
                 error.text());
        if (deps.emit_launcher_log) {
            deps.emit_launcher_log("warn", kManifestRefusedUserWarning);
        }
    } else {
        log_info(kCommandsLogTarget,
                 "[MANIFEST] Remote manifest unreachable: {} \xE2\x80\x94 using the cached copy",
                 error.text());
    }
    // The local file is read again after the blocking refresh; its modes complete those of the
    // cache.
    auto local_again = load_local_config();
    if (!local_again) {
        return fail(local_again.error());
    }
    auto cached = usable_cache(*cache_path);
    if (!cached) {
        // With no usable cache the refusal is the manifest error's text, not a cache error.
        return fail(error.text());
    }
    complete_modes_from_local(cached->modes, local_again->modes);
    return answer_with(std::move(*cached));
}

}  // namespace kelvaran
