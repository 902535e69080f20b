// Join tickets: short-lived proofs from the account server that the signed-in player may join a
// given game server. The launch asks for one before it starts the game; while the game runs, the
// local ticket endpoint asks the provider for fresh ones.
//
// POST /session/join-ticket with the bearer token and {"serverId": id}; a 2xx JSON object with a
// non-empty string "ticket" is the ticket. Under HTTP_RETRY with the label "join-ticket".
#pragma once

#include <cstdint>
#include <string>

#include "auth/credentials.hpp"
#include "auth/http_retry.hpp"
#include "models/server.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr const char* kJoinTicketPath = "/session/join-ticket";
inline constexpr std::uint64_t kJoinTicketTimeoutSeconds = 5;
inline constexpr const char* kJoinTicketRetryLabel = "join-ticket";

inline constexpr const char* kNoKeyringToken = "no session token in keyring";
inline constexpr const char* kSsoOnlySession = "session has no bearer token (SSO-only account)";
inline constexpr const char* kLocalAccountSession = "session has no bearer token (local account)";
inline constexpr const char* kMissingTicket = "join-ticket response missing ticket";
inline constexpr const char* kSessionNotRenewed = "the session could not be renewed";

// The ticket, or: Fatal for a missing token, a session without a bearer token, a URL that would
// carry the token unencrypted, no HTTP client, a 2xx body that is not JSON or has no ticket;
// Transport "join-ticket request failed: {}"; Status "join-ticket server returned {code phrase}".
// Blocking: up to three attempts of 5 s with pauses through the context's sleeper.
RetryResult<std::string> join_ticket_request(const AuthContext& context, const ServerConfig& server,
                                             const std::string& account,
                                             const std::string& server_id);

// The ticket provider of one launch: its account server and account do not follow later changes.
class JoinTicketProvider {
  public:
    JoinTicketProvider(AuthContext context, ServerConfig server, std::string account);

    // The ticket, or the error's message. A 401 renews the session once (shared with concurrent
    // refusals under the same renewal generation) and asks once more. Blocking; may be called
    // from several threads at once.
    Result<std::string> provide_join_ticket(const std::string& server_id) const;

  private:
    AuthContext context_;
    ServerConfig server_;
    std::string account_;
};

}  // namespace kelvaran
