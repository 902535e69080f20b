// The fake account server and the accounts it knows. Routes (JSON bodies):
//   POST /login       {identifier, password}: 200 session; 202 {error TOTP_REQUIRED, totp_session};
//                     401 INVALID_CREDENTIALS; 403 ACCOUNT_CLOSED
//   POST /login/totp  {totp_session, code}: 200 session; 401 TOTP_INVALID or TOTP_EXPIRED
//   POST /refresh     {refresh_token}: 200 session, both tokens replaced (the old refresh token
//                     no longer works); 401 SESSION_EXPIRED; 403 ACCOUNT_CLOSED
//   POST /logout      bearer token: 200 {ok} (token revoked); 401 for an unknown token
// Refusals are {ok: false, error}. Tests script other answers (a 503, a body that is not JSON)
// through FakeService::answer_next.
// A session answer: {ok, token, refreshToken, expiresIn, user{username, gameId, skinGender, role}}.
// Account names compare without regard to case; answers spell them as the account does.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_service.hpp"

namespace kelvaran::testing {

struct TestAccount {
    std::string username;
    std::string password;
    std::string game_id;                   // a UUID
    std::optional<std::string> totp_code;  // set: sign-in asks for this six-digit code
    std::string skin_gender = "male";
    std::string role = "player";
    bool closed = false;  // every sign-in and refresh answers ACCOUNT_CLOSED
};

// The accounts and their live tokens, shared by the account server and the website.
class AccountDirectory {
  public:
    static constexpr int kTokenLifetimeSeconds = 3600;

    explicit AccountDirectory(std::vector<TestAccount> accounts);

    std::optional<TestAccount> find(const std::string& username) const;
    // A new session token and refresh token for the account.
    nlohmann::json open_session(const TestAccount& account);
    // The account a session token belongs to.
    std::optional<TestAccount> account_of_token(const std::string& token) const;
    // The account a bearer Authorization header of the request belongs to.
    std::optional<TestAccount> account_of_request(const RecordedRequest& request) const;
    std::optional<TestAccount> account_of_refresh_token(const std::string& refresh_token) const;
    // Replaces the refresh token with a new session; none when it is unknown.
    std::optional<nlohmann::json> refresh(const std::string& refresh_token);
    bool revoke(const std::string& token);
    std::string begin_totp(const TestAccount& account);
    // The account of a pending second-factor session, which the call ends when `end` is set.
    std::optional<TestAccount> totp_account(const std::string& totp_session, bool end);

  private:
    // The account whose name the table gives for the key (a token), if it still exists.
    std::optional<TestAccount> account_in(const std::map<std::string, std::string>& table,
                                          const std::string& key) const;
    std::string next_id(const char* prefix);

    mutable std::mutex mutex_;
    std::vector<TestAccount> accounts_;
    std::map<std::string, std::string> tokens_;          // token -> username
    std::map<std::string, std::string> refresh_tokens_;  // refresh token -> username
    std::map<std::string, std::string> totp_sessions_;   // totp session -> username
    unsigned counter_ = 0;
};

class FakeAccountServer : public FakeService {
  public:
    FakeAccountServer(std::optional<FakeServer::TlsFiles> tls,
                      std::shared_ptr<AccountDirectory> accounts);
    ~FakeAccountServer() override;

    AccountDirectory& accounts() { return *accounts_; }

  private:
    std::shared_ptr<AccountDirectory> accounts_;
};

// The test accounts of the demo network, all with the password "demo-password": "demo", "demo2fa"
// (second factor, code "123456") and "demo-closed" (a closed account).
std::vector<TestAccount> demo_accounts();

}  // namespace kelvaran::testing
