/*
 * Sends requests carrying the stored session's bearer token, and the token-free single sign-on
 * GET, running every blocking exchange as a task on the runtime's pool. authed_request reads the
 * token and makes one exchange through authed_request_once. Only when that exchange fails with
 * kUnauthorized does it call renew_session_once with a generation snapshot, read the token again
 * and make a second exchange. auth_api_request and website_api_request only resolve a URL before
 * handing off to authed_request. Pool tasks return nested results, which flatten merges so that
 * callers see a single error text.
 */
#include "auth/authed_request.hpp"

#include <exception>
#include <utility>

#include "auth/renewal.hpp"
#include "auth/server_url.hpp"
#include "auth/url_edit.hpp"
#include "config/config_loader.hpp"
#include "config/manifest_fetch.hpp"
#include "utils/http_client.hpp"
#include "utils/website_url.hpp"

namespace kelvaran {
namespace {

// The 401/403 body is passed through only when it is a JSON object whose "error" is one of the two
// codes. Any other body, including a non-object or a non-string "error", makes the caller report
// kUnauthorized.
bool is_passed_through_refusal(const nlohmann::json& body) {
    if (!body.is_object()) {
        return false;
    }
    const auto error = body.find("error");
    return error != body.end() && error->is_string() &&
           (*error == kChatMuted || *error == kCardRatingNotEligible);
}

// The outer error is the pool's own failure and the inner one is the task's. Either one becomes
// the single error returned.
Result<nlohmann::json> flatten(Result<Result<nlohmann::json>> outcome) {
    if (!outcome) {
        return fail(outcome.error());
    }
    return std::move(outcome).value();
}

}  // namespace

// The parser throws on malformed input, including an empty body. The exception's text becomes the
// error instead of escaping the caller.
Result<nlohmann::json> parse_json_body(const std::string& body) {
    try {
        return nlohmann::json::parse(body);
    } catch (const std::exception& error) {
        return fail(std::string(error.what()));
    }
}

// A failed pool task and an absent session both give nullopt, so callers cannot tell a read
// failure from nobody being signed in.
std::optional<std::string> current_session_token(const AuthRuntime& runtime) {
    auto session = run_blocking(
        runtime.pool, [&context = runtime.context] { return load_stored_session(context); });
    if (!session || !*session) {
        return std::nullopt;
    }
    return std::move((*session)->token);
}

Result<nlohmann::json> authed_request_blocking(const AuthedRequest& request,
                                               const std::string& token) {
    auto client = build_http_client(kAuthedRequestTimeoutSeconds);
    if (!client) {
        return fail(client.error());
    }
    HttpRequest http;
    http.method = request.method;
    // The query pair is appended before the scheme check, so the check sees the exact URL that
    // would be sent.
    http.url = request.query
                   ? with_query_pair(request.url, request.query->key, request.query->value)
                   : request.url;
    // The check runs before any header is built, so a refused URL never gets near the token.
    if (!bearer_allowed(http.url)) {
        return fail(kInsecureBearerUrl);
    }
    http.headers.push_back({"Authorization", "Bearer " + token});
    if (request.body) {
        http.headers.push_back({"Content-Type", "application/json"});
        http.body = request.body->dump();
    }
    auto response = client->send(http);
    if (!response) {
        return fail(response.error().message);
    }
    // A passed-through refusal is returned as a successful value. Every other 401/403 collapses to
    // kUnauthorized, the one error that authed_request renews on.
    if (response->status == 401 || response->status == 403) {
        auto body = parse_json_body(response->body);
        if (body && is_passed_through_refusal(*body)) {
            return std::move(body).value();
        }
        return fail(kUnauthorized);
    }
    // Every other status, including 5xx, yields its parsed body. A non-JSON body yields the
    // parser's error text.
    return parse_json_body(response->body);
}

Result<nlohmann::json> authed_request_once(const AuthRuntime& runtime, const AuthedRequest& request,
                                           const std::string& token) {
    return flatten(
        run_blocking(runtime.pool, [&] { return authed_request_blocking(request, token); }));
}

Result<nlohmann::json> authed_request(const AuthRuntime& runtime, const AuthedRequest& request) {
    // Taken before the token is read: a renewal that ends in between is not repeated.
    const std::uint64_t snapshot = SESSION_GENERATION.load();
    auto token = current_session_token(runtime);
    if (!token) {
        return fail(kNotLoggedIn);
    }
    auto answer = authed_request_once(runtime, request, *token);
    // A success, or any error other than kUnauthorized (transport, parse, or the insecure URL), is
    // final and triggers no renewal.
    if (answer || answer.error() != kUnauthorized) {
        return answer;
    }
    auto renewed =
        run_blocking(runtime.pool, [&] { return renew_session_once(runtime.context, snapshot); });
    // The renewal's own error text is returned as it is.
    if (!renewed) {
        return fail(renewed.error());
    }
    // A renewal that reports no new session ends the request without a second exchange.
    if (!*renewed) {
        return fail(kUnauthorized);
    }
    // The token is read again because renewal stores a replacement. A session that vanished
    // meanwhile gives kNotLoggedIn.
    token = current_session_token(runtime);
    if (!token) {
        return fail(kNotLoggedIn);
    }
    // The second exchange is final, so a second kUnauthorized is returned and not renewed again.
    return authed_request_once(runtime, request, *token);
}

Result<nlohmann::json> auth_api_request(const AuthRuntime& runtime, std::string method,
                                        std::string_view path, std::optional<QueryPair> query,
                                        std::optional<nlohmann::json> body) {
    auto url = auth_server_url(path);
    if (!url) {
        return fail(url.error());
    }
    return authed_request(runtime,
                          {std::move(method), std::move(*url), std::move(query), std::move(body)});
}

Result<nlohmann::json> website_api_request(const AuthRuntime& runtime, std::string method,
                                           std::string_view path,
                                           std::optional<nlohmann::json> body) {
    auto config = load_local_config();
    if (!config) {
        return fail(config.error());
    }
    auto url = website_url(config->manifest_url, path);
    if (!url) {
        return fail(url.error());
    }
    // Website requests never carry a query pair.
    return authed_request(runtime,
                          {std::move(method), std::move(*url), std::nullopt, std::move(body)});
}

Result<nlohmann::json> sso_request(const AuthRuntime& runtime, std::string_view path) {
    auto url = auth_server_url(path);
    if (!url) {
        return fail(url.error());
    }
    return flatten(run_blocking(runtime.pool, [&]() -> Result<nlohmann::json> {
        auto client = build_http_client(kSsoRequestTimeoutSeconds);
        if (!client) {
            return fail(client.error());
        }
        HttpRequest http;
        http.url = *url;
        // No bearer_allowed check is made here, because no token travels with this request.
        auto response = client->send(http);
        if (!response) {
            return fail(response.error().message);
        }
        // The status is not inspected; any JSON body is the answer.
        return parse_json_body(response->body);
    }));
}

}  // namespace kelvaran
