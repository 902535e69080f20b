// The blocking HTTP client every back-end request uses. Each request has one total time-out that
// covers connecting, sending and reading the whole answer. The system's proxy settings and CA
// store apply (plus what the current network adds); redirects are followed as usual, at most
// kMaxRedirects, and an Authorization header is never carried to another host, port or scheme.
// A client may serve several threads at once; copies share its idle connections.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ip_address.hpp"
#include "utils/network.hpp"
#include "utils/result.hpp"

namespace kelvaran {

struct HttpHeader {
    std::string name;
    std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    // Reading stops as soon as the body would grow past this many bytes (HttpError::too_large).
    std::optional<std::size_t> max_body_bytes;
    // Connect only to these addresses for the URL's host, bypassing name resolution (the
    // addresses an address check approved). Meant for clients that do not follow redirects.
    std::vector<platform::IpAddress> pinned_addresses;
    // A total time-out for this request shorter than the client's (the client's is never exceeded).
    std::optional<std::chrono::milliseconds> time_limit;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;  // of the final answer, in order
    std::string body;
    std::string effective_url;  // after the redirects that were followed

    // The first value of the header, the name compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpError {
    enum class Kind {
        invalid_request,  // the request cannot be sent as given (bad URL, method or header)
        transport,        // connecting, TLS, sending or reading failed
        timed_out,        // the total time-out ran out
        too_large,        // the body passed max_body_bytes
        refused,          // an address check refused the URL (guarded fetches)
    };
    Kind kind = Kind::transport;
    std::string message;
    // The status of the answer whose body failed, when its status line had arrived; else 0.
    int status = 0;
};

template <class T>
using HttpResult = Result<T, HttpError>;

struct HttpClientOptions {
    bool follow_redirects = true;  // false: a redirect is answered like any other status
};

inline constexpr long kMaxRedirects = 10;

class HttpClient {
  public:
    HttpResult<HttpResponse> send(const HttpRequest& request) const;
    std::chrono::milliseconds timeout() const { return timeout_; }

      struct Pool;  // idle libcurl handles, with their open connections and loaded CA store

private:
    friend Result<HttpClient> build_http_client(std::uint64_t, HttpClientOptions);
    HttpClient(std::shared_ptr<const Network> network, std::chrono::milliseconds timeout,
               HttpClientOptions options);

    std::shared_ptr<const Network> network_;
    std::shared_ptr<Pool> pool_;
    std::chrono::milliseconds timeout_;
    HttpClientOptions options_;
};

// A client whose every request must finish within `timeout_seconds` (at least 1) on the current
// network, or the error text of why it cannot be built.
Result<HttpClient> build_http_client(std::uint64_t timeout_seconds, HttpClientOptions options = {});

}  // namespace kelvaran
