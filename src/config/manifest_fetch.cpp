/*
 * Builds the manifest error values and downloads one manifest resource with retries. Each attempt
 * of fetch_bytes_with_retry sends one GET. It attaches the bearer token only when bearer_allowed
 * accepts the URL and the token passes is_valid_header_value, then reduces the outcome to an
 * AttemptFailure. Transport failures, 429 and 5xx are repeated with a growing pause, and the last
 * failure becomes a ManifestErrorKind. url_parts and is_loopback_literal serve the bearer rule,
 * and reason_phrase with http_status_text shapes the messages.
 */
#include "config/manifest_fetch.hpp"
#include "utils/ascii_case.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/ip_address.hpp"
#include "utils/log.hpp"

namespace kelvaran {

ManifestError manifest_signature_refused() {
    return {ManifestErrorKind::Refused,
            "Manifest signature verification failed \xE2\x80\x94 refusing to install mods"};
}

ManifestError invalid_manifest_error(std::string reading_error) {
    return {ManifestErrorKind::Refused, "Invalid manifest format: " + std::move(reading_error)};
}

namespace {

// Any code without a case here, including codes outside 100-599, falls to the default text.
std::string_view reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 103:
            return "Early Hints";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return "<unknown status code>";
    }
}

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // without brackets
};

// Scheme and host of an absolute URL, as far as the bearer rule needs them.
std::optional<UrlParts> url_parts(std::string_view url) {
    // A scheme is required: text without "://", or with nothing before it, gives nullopt, so such
    // a URL never gets the token.
    const auto separator = url.find("://");
    if (separator == std::string_view::npos || separator == 0) {
        return std::nullopt;
    }
    UrlParts parts{ascii_lower(url.substr(0, separator)), {}};
    std::string_view authority = url.substr(separator + 3);
    // The authority ends at the first '/', '?' or '#'. When none is found, npos keeps the whole
    // remainder.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // rfind drops user info up to the last '@'. For example, authority "a@b@host" has its last '@'
    // at 3, and removing 4 bytes leaves "host".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    // A bracketed IPv6 literal: the host is what lies between the brackets, anything after ']' is
    // ignored, and an unclosed bracket is rejected.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        parts.host = std::string(authority.substr(1, close - 1));
    } else {
        parts.host = std::string(authority.substr(0, authority.find(':')));
    }
    return parts;
}

[[maybe_unused]] bool is_loopback_literal(const std::string& host) {
    const auto address = platform::IpAddress::parse(host);
    if (!address) {
        return false;
    }
    const auto& bytes = address->bytes();
    if (address->is_v4()) {
        return bytes[0] == 127;
    }
    return std::all_of(bytes.begin(), bytes.begin() + 15, [](auto b) { return b == 0; }) &&
           bytes[15] == 1;
}

// One failed attempt.
struct AttemptFailure {
    std::string message;
    int status = 0;  // 0 for a transport failure
};

// Status 0 (transport failures, plus the invalid-token case) is repeated, as are 429 and 500-599.
// Every other status, including 401 and 404, ends the loop at once.
bool is_repeated(const AttemptFailure& failure) {
    return failure.status == 0 || failure.status == 429 ||
           (failure.status >= 500 && failure.status <= 599);
}

// Status-0 messages stand as they are. For example, status 503 turns "X unavailable (HTTP 503
// Service Unavailable)" into "HTTP 503: X unavailable (HTTP 503 Service Unavailable)".
std::string warning_form(const AttemptFailure& failure) {
    if (failure.status == 0) {
        return failure.message;
    }
    return "HTTP " + std::to_string(failure.status) + ": " + failure.message;
}

}  // namespace

// 503 gives "503 Service Unavailable", and 599 gives "599 <unknown status code>".
std::string http_status_text(int status) {
    return std::to_string(status) + " " + std::string(reason_phrase(status));
}

bool bearer_allowed(std::string_view url) {
    const auto parts = url_parts(url);
    if (!parts) {
        return false;
    }
    if (parts->scheme == "https") {
        return true;
    }
#if defined(KELVARAN_TEST_NETWORK)
    return parts->scheme == "http" && is_loopback_literal(parts->host);
#else
    return false;
#endif
}

// Accepts tab and bytes 0x20-0x7E only. Any CR, LF, NUL or non-ASCII byte makes the token
// unsendable, and the attempt fails before a request goes out. An empty value passes.
bool is_valid_header_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b < 0x7F);
    });
}

Result<std::string, ManifestError> fetch_bytes_with_retry(
    const HttpClient& client, const std::optional<std::string>& bearer_token,
    std::string_view label, const std::string& url, std::size_t max_body_bytes,
    platform::Sleeper& sleeper) {
    const std::string name(label);
    // The token goes only where it is protected in transit; without it the answer says nothing
    // about the session.
    const bool sends_token = bearer_token.has_value() && bearer_allowed(url);
    // Holds the outcome of the latest attempt; after the loop it alone decides the message and the
    // kind.
    AttemptFailure failure;
    for (int attempt = 1;; ++attempt) {
        // The request is rebuilt on every attempt, so headers never pile up across retries.
        HttpRequest request;
        request.method = "GET";
        request.url = url;
        request.max_body_bytes = max_body_bytes;
        bool built = true;
        if (sends_token) {
            if (is_valid_header_value(*bearer_token)) {
                request.headers.push_back({"Authorization", "Bearer " + *bearer_token});
            } else {
                built = false;
            }
        }
        if (!built) {
            // Nothing is sent. Status 0 classes this like a transport failure.
            failure = {name + " fetch failed: the session token is not a valid header value", 0};
        } else if (auto answer = client.send(request); answer) {
            // Any 2xx ends the call with the body, whatever attempt it came on.
            if (answer->status >= 200 && answer->status <= 299) {
                return std::move(answer->body);
            }
            failure = {name + " unavailable (HTTP " + http_status_text(answer->status) + ")",
                       answer->status};
        } else {
            const HttpError& error = answer.error();
            // The server answered with a non-2xx status but the body could not be read. The status
            // is kept, so a 401 or 404 still decides the kind below.
            if (error.status != 0 && (error.status < 200 || error.status > 299)) {
                // A refusal whose body could not be read: the status decides, the body is dropped.
                failure = {name + " unavailable (HTTP " + http_status_text(error.status) + ")",
                           error.status};
            } else if (error.status != 0 || error.kind == HttpError::Kind::too_large) {
                // A 2xx whose body failed to read, or a body over max_body_bytes, keeps status 0
                // here and is therefore retried.
                failure = {name + " body read failed: " + error.message, 0};
            } else {
                // No status and not an oversized body: the request never got an answer.
                failure = {name + " fetch failed: " + error.message, 0};
            }
        }
        // With kManifestFetchAttempts at 3, the loop stops after the third attempt without a final
        // warning or pause.
        if (!is_repeated(failure) || attempt == kManifestFetchAttempts) {
            break;
        }
        log_warn(kManifestLogTarget, "[RETRY] {} attempt {}/{} failed ({}) \xE2\x80\x94 retrying",
                 name, attempt, kManifestFetchAttempts, warning_form(failure));
        // The pause grows linearly with the attempt number: 300 ms after the first failure, 600 ms
        // after the second.
        sleeper.sleep_for(kManifestRetryPauseStep * attempt);
    }
    // A 401 or 404 to a request that went out without the token stays Unreachable.
    ManifestErrorKind kind = ManifestErrorKind::Unreachable;
    if (sends_token && failure.status == 401) {
        kind = ManifestErrorKind::SessionRefused;
    } else if (sends_token && failure.status == 404) {
        kind = ManifestErrorKind::NotFound;
    }
    return fail(ManifestError{kind, std::move(failure.message)});
}

}  // namespace kelvaran
