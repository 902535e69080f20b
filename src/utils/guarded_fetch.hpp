// A GET of an outside URL (a skin, a mod file, a news image): the URL must pass the public-HTTPS
// check, and the connection goes to exactly the addresses that check approved, so a name that
// changes its answer between the check and the fetch cannot lead to a local address. Redirects
// are not left to the HTTP library: every hop's Location is resolved against the current URL
// and checked the same way, at most kMaxGuardedRedirects times. No caller header is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "utils/http_client.hpp"

namespace kelvaran {

inline constexpr int kMaxGuardedRedirects = 5;

struct GuardedFetchOptions {
    std::uint64_t timeout_seconds = 10;  // one total time-out for every hop together
    std::optional<std::size_t> max_body_bytes;
    bool follow_redirects = true;  // false: a redirect is answered like any other status
};

// The final answer, whatever its status. HttpError::refused when the URL or a redirect target is
// not public HTTPS; too_large, timed_out and transport as for HttpClient::send.
HttpResult<HttpResponse> guarded_fetch(const std::string& url, const GuardedFetchOptions& options);

}  // namespace kelvaran
