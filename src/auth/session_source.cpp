/*
 * Adapts the stored session, the shared renewal counter and renew_stored_session to the
 * SessionSource interface.
 */
#include "auth/session_source.hpp"

#include "auth/renewal.hpp"

namespace kelvaran {

std::optional<StoredSession> StoredSessionSource::load() {
    return load_stored_session(context_);
}

std::uint64_t StoredSessionSource::generation() {
    return SESSION_GENERATION.load();
}

std::optional<StoredSession> StoredSessionSource::renew(std::uint64_t seen_generation) {
    return renew_stored_session(context_, seen_generation);
}

SessionSource& stored_session_source() {
    // A function-local static, built on first use and then shared by every caller.
    static StoredSessionSource source(default_auth_context());
    return source;
}

}  // namespace kelvaran
