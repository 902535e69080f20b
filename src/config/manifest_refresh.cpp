#include "config/manifest_refresh.hpp"

namespace kelvaran {
namespace {

class SignedOutSessions final : public SessionSource {
  public:
    std::optional<StoredSession> load() override { return std::nullopt; }
    std::uint64_t generation() override { return 0; }
    std::optional<StoredSession> renew(std::uint64_t) override { return std::nullopt; }
};

}  // namespace

SessionSource& default_session_source() {
    static SignedOutSessions sessions;
    return sessions;
}

PersonalManifestRefresh default_personal_manifest_refresh() {
    return [](const std::string&, const std::optional<StoredSession>&, const RenewSession&,
              const LauncherConfig&,
              const std::filesystem::path&) -> Result<LauncherConfig, ManifestError> {
        return fail(ManifestError{ManifestErrorKind::Unreachable,
                                  "Manifest verification is not available in this build"});
    };
}

}  // namespace kelvaran
