/*
 * Obtains join tickets from the account server with the stored bearer token. join_ticket_request
 * checks the token and URL before anything is sent, then retries only the send-and-read step under
 * with_http_retry using the context's sleeper. Checks made before sending are Fatal and are never
 * retried. JoinTicketProvider holds its own copies of the context, server and account. On a 401 it
 * renews the session under a generation snapshot taken before its first request, then asks once
 * more.
 */
#include "auth/join_ticket.hpp"

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "auth/renewal.hpp"
#include "auth/server_url.hpp"
#include "config/manifest_fetch.hpp"
#include "utils/http_client.hpp"

namespace kelvaran {

RetryResult<std::string> join_ticket_request(const AuthContext& context, const ServerConfig& server,
                                             const std::string& account,
                                             const std::string& server_id) {
    // Both a store failure and a missing entry become kNoKeyringToken. No network work starts.
    auto token = read_session_token(context, account);
    if (!token) {
        return fail(RetryError::fatal(kNoKeyringToken));
    }
    if (is_placeholder_token(*token)) {
        return fail(RetryError::fatal(kSsoOnlySession));
    }
    // A local account's password hash is a secret of this machine, never a bearer token.
    if (is_password_hash(*token)) {
        return fail(RetryError::fatal(kLocalAccountSession));
    }
    // The final URL is checked before a client is built, so a refused URL costs no connection.
    const std::string url = build_server_url(server, kJoinTicketPath);
    if (!bearer_allowed(url)) {
        return fail(RetryError::fatal(std::string("join-ticket request refused: ") +
                                      "the session token is sent only over https"));
    }
    auto client = build_http_client(kJoinTicketTimeoutSeconds);
    if (!client) {
        return fail(RetryError::fatal(client.error()));
    }
    // The request is built once. Each attempt resends it unchanged, token included.
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + *token}, {"Content-Type", "application/json"}};
    request.body = nlohmann::json{{"serverId", server_id}}.dump();

    const auto attempt = [&]() -> RetryResult<std::string> {
        auto response = client->send(request);
        if (!response) {
            return fail(
                RetryError::transport("join-ticket request failed: " + response.error().message));
        }
        // A non-2xx status becomes an HttpStatus error, so 429 and 5xx are retried. A 401 reaches
        // the provider with its status kept for the renewal decision.
        if (response->status < 200 || response->status > 299) {
            return fail(RetryError::status_error(
                "join-ticket server returned " + http_status_text(response->status),
                static_cast<std::uint16_t>(response->status)));
        }
        nlohmann::json body;
        try {
            body = nlohmann::json::parse(response->body);
        } catch (const std::exception& error) {
            return fail(
                RetryError::fatal(std::string("join-ticket response not JSON: ") + error.what()));
        }
        if (body.is_object()) {
            const auto ticket = body.find("ticket");
            // An empty or non-string "ticket" counts as missing, just like an absent one.
            if (ticket != body.end() && ticket->is_string() &&
                !ticket->get_ref<const std::string&>().empty()) {
                return ticket->get<std::string>();
            }
        }
        return fail(RetryError::fatal(kMissingTicket));
    };
    return with_http_retry(kJoinTicketRetryLabel, attempt, *context.sleeper);
}

JoinTicketProvider::JoinTicketProvider(AuthContext context, ServerConfig server,
                                       std::string account)
    : context_(std::move(context)), server_(std::move(server)), account_(std::move(account)) {}

Result<std::string> JoinTicketProvider::provide_join_ticket(const std::string& server_id) const {
    // The generation is read before the first request and handed to renew_stored_session, which
    // uses it to tell whether another thread has already renewed since.
    const std::uint64_t snapshot = SESSION_GENERATION.load();
    auto ticket = join_ticket_request(context_, server_, account_, server_id);
    if (ticket) {
        return std::move(ticket).value();
    }
    const RetryError& error = ticket.error();
    // Only an HttpStatus 401 renews. A 403, transport failures and Fatal errors return just their
    // message, without the "HTTP n:" prefix of text().
    if (error.kind != RetryError::Kind::HttpStatus || error.status != 401) {
        return fail(error.message);
    }
    // If the renewal fails, the original 401 is not reported; kSessionNotRenewed is returned
    // instead.
    if (!renew_stored_session(context_, snapshot)) {
        return fail(kSessionNotRenewed);
    }
    auto again = join_ticket_request(context_, server_, account_, server_id);
    if (!again) {
        // The second request's failure is final, even another 401.
        return fail(again.error().message);
    }
    return std::move(again).value();
}

}  // namespace kelvaran
