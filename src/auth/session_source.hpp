// The signed-in session as the mode-list refresh sees it: the stored session, the renewal
// counter and one shared renewal.
#pragma once

#include "auth/credentials.hpp"
#include "config/manifest_refresh.hpp"

namespace kelvaran {

class StoredSessionSource final : public SessionSource {
  public:
    // The context must outlive the source.
    explicit StoredSessionSource(const AuthContext& context) : context_(context) {}
    std::optional<StoredSession> load() override;
    std::uint64_t generation() override;
    std::optional<StoredSession> renew(std::uint64_t seen_generation) override;

  private:
    const AuthContext& context_;
};

// The source over the process's auth context.
SessionSource& stored_session_source();

}  // namespace kelvaran
