/*
 * Supplies defaults: a session source that never reports anyone signed in, and a refresh callable
 * that forwards to refresh_personal_manifest.
 */
#include "config/manifest_refresh.hpp"

#include "config/personal_manifest.hpp"

namespace kelvaran {
namespace {

class SignedOutSessions final : public SessionSource {
  public:
    // Every call answers no session, and generation stays 0. renew ignores its argument and never
    // renews.
    std::optional<StoredSession> load() override { return std::nullopt; }
    std::uint64_t generation() override { return 0; }
    std::optional<StoredSession> renew(std::uint64_t) override { return std::nullopt; }
};

}  // namespace

SessionSource& default_session_source() {
    // One static instance is created on first use and shared by all callers, who get a reference
    // and never ownership.
    static SignedOutSessions sessions;
    return sessions;
}

PersonalManifestRefresh default_personal_manifest_refresh() {
    // The lambda captures nothing and passes its arguments straight on, so every returned callable
    // behaves the same.
    return [](const std::string& manifest_url, const std::optional<StoredSession>& session,
              const RenewSession& renew, const LauncherConfig& local,
              const std::filesystem::path& cache_path) -> Result<LauncherConfig, ManifestError> {
        return refresh_personal_manifest(manifest_url, session, renew, local, cache_path);
    };
}

}  // namespace kelvaran
