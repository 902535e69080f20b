/*
 * Fetches a URL hop by hop. Each URL passes check_public_https_url and is sent with the approved
 * addresses pinned, and a redirect's Location becomes the next URL. Every hop shares one deadline
 * taken from the client's time-out.
 */
#include "utils/guarded_fetch.hpp"

#include <chrono>

#include "platform/clock.hpp"
#include "utils/address_guard.hpp"
#include "utils/curl_util.hpp"

namespace kelvaran {
namespace {

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpError refusal(std::string message) {
    return {HttpError::Kind::refused, std::move(message)};
}

}  // namespace

HttpResult<HttpResponse> guarded_fetch(const std::string& url, const GuardedFetchOptions& options) {
    // libcurl must not follow redirects itself, or a hop would skip the address check.
    auto client = build_http_client(options.timeout_seconds, {.follow_redirects = false});
    if (!client) {
        return fail(HttpError{HttpError::Kind::invalid_request, client.error()});
    }
    const auto& clock = platform::system_clock();
    const auto deadline = clock.steady_now() + client->timeout();

    std::string current = url;
    for (int hop = 0;; ++hop) {
        auto target = check_public_https_url(current);
        if (!target) {
            return fail(refusal(hop == 0
                                    ? "the URL is not a public HTTPS address"
                                    : "a redirect leads to an address that is not public HTTPS"));
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.steady_now());
        // Each hop gets only the time still left, so several slow hops still end at the one
        // deadline.
        if (left.count() <= 0) {
            return fail(HttpError{HttpError::Kind::timed_out, "the time-out ran out"});
        }
        HttpRequest request;
        request.url = current;
        request.max_body_bytes = options.max_body_bytes;
        request.pinned_addresses = std::move(target->addresses);
        request.time_limit = left;
        auto response = client->send(request);
        // A failure, a status that is no redirect, or redirects turned off ends the loop with that
        // answer.
        if (!response || !options.follow_redirects || !is_redirect(response->status)) {
            return response;
        }
        const auto location = response->header("Location");
        if (!location || location->empty()) {
            // A redirect without a usable Location is handed back as it is.
            return response;
        }
        // hop is the index of the request just answered: when the sixth answer (hop 5) is a
        // redirect, five were already followed, and the fetch fails.
        if (hop >= kMaxGuardedRedirects) {
            return fail(HttpError{
                HttpError::Kind::transport,
                "too many redirects (more than " + std::to_string(kMaxGuardedRedirects) + ")"});
        }
        auto next = curl::resolve_reference(current, *location);
        if (!next) {
            return fail(refusal("a redirect names an invalid location"));
        }
        current = std::move(*next);
    }
}

}  // namespace kelvaran
