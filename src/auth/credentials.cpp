/*
 * Gives the account session its secret storage and clock through AuthContext, and classifies the
 * values stored there. make_platform_store falls back to UnavailableCredentialStore when the app
 * data folder cannot be found, so callers get an ordinary failing store instead of a missing one.
 * read_entry makes a store failure and a missing entry both come back as errors, and the
 * session-token and refresh-token readers share it. load_stored_session combines the profile name
 * with the session entry and rejects values that cannot serve as a bearer token.
 */
#include "auth/credentials.hpp"

#include <chrono>

#include "auth/auth_store.hpp"
#include "auth/http_retry.hpp"
#include "config/paths.hpp"
#include "utils/log.hpp"

namespace kelvaran {
namespace {

// A store that cannot be reached: every operation fails with the reason.
class UnavailableCredentialStore final : public platform::CredentialStore {
  public:
    explicit UnavailableCredentialStore(std::string reason) : reason_(std::move(reason)) {}
    Result<std::optional<std::string>> read(const std::string&, const std::string&) override {
        return fail(reason_);
    }
    Status write(const std::string&, const std::string&, const std::string&) override {
        return fail(reason_);
    }
    Status remove(const std::string&, const std::string&) override { return fail(reason_); }
    std::string describe() const override { return "unavailable"; }

  private:
    std::string reason_;
};

std::shared_ptr<platform::CredentialStore> make_platform_store() {
    auto folder = app_data_dir();
    if (!folder) {
        // The folder's error text is kept as the reason that every later operation fails with.
        return std::make_shared<UnavailableCredentialStore>("credential store unavailable: " +
                                                            folder.error());
    }
    // The factory receives the fallback file's path and chooses the store itself. The log line
    // therefore reports the chosen store through describe(), never any secret.
    auto store = platform::make_default_credential_store(*folder / kCredentialFileName);
    log_info(kAuthLogTarget, "[AUTH] Credential store: " + store->describe());
    return store;
}

Result<std::string> read_entry(const AuthContext& context, const char* service,
                               const std::string& account) {
    // The outer error is a store failure, and an empty optional means there is no entry.
    auto value = context.credentials->read(service, account);
    if (!value) {
        return fail(value.error());
    }
    if (!*value) {
        // The message names only the service and the account, never a stored value.
        return fail(std::string("no ") + service + " credential for " + account);
    }
    return std::move(**value);
}

}  // namespace

std::uint64_t AuthContext::now_seconds() const {
    const auto since_epoch = clock->now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // A clock set before the epoch gives a negative count. For example, -5 s is clamped to 0
    // instead of wrapping around as unsigned.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

const AuthContext& default_auth_context() {
    // A function-local static is built once, on the first call. Later calls share the same store.
    static const AuthContext context{make_platform_store()};
    return context;
}

bool is_placeholder_token(std::string_view value) {
    // The bare "server:" (7 bytes) already counts as a placeholder.
    return value.size() >= 7 && value.starts_with("server:");
}

// Any value starting with '$' counts, whatever follows.
bool is_password_hash(std::string_view value) {
    return value.starts_with('$');
}

Result<std::string> read_session_token(const AuthContext& context, const std::string& account) {
    return read_entry(context, KEYRING_SERVICE, account);
}

Result<std::string> read_refresh_token(const AuthContext& context, const std::string& account) {
    return read_entry(context, KEYRING_REFRESH_SERVICE, account);
}

Status store_session_token(const AuthContext& context, const std::string& account,
                           const std::string& token) {
    return context.credentials->write(KEYRING_SERVICE, account, token);
}

Status store_refresh_token(const AuthContext& context, const std::string& account,
                           const std::string& refresh_token) {
    return context.credentials->write(KEYRING_REFRESH_SERVICE, account, refresh_token);
}

void delete_session_credentials(const AuthContext& context, const std::string& account) {
    (void)context.credentials->remove(KEYRING_SERVICE, account);
    (void)context.credentials->remove(KEYRING_REFRESH_SERVICE, account);
}

std::optional<StoredSession> load_stored_session(const AuthContext& context) {
    auto name = stored_profile_name();
    if (!name) {
        return std::nullopt;
    }
    auto token = read_session_token(context, *name);
    // A read failure, a placeholder and a password hash all give nullopt alike.
    if (!token || is_placeholder_token(*token) || is_password_hash(*token)) {
        return std::nullopt;
    }
    return StoredSession{std::move(*name), std::move(*token)};
}

}  // namespace kelvaran
