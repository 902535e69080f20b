/*
 * Builds the three kinds of RetryError and decides, from the kind and the HTTP status, whether
 * with_http_retry tries again and what text it reports.
 */
#include "auth/http_retry.hpp"

#include <fmt/format.h>

#include "utils/log.hpp"

namespace kelvaran {

RetryError RetryError::transport(std::string message) {
    return {Kind::Transport, std::move(message), 0};
}

RetryError RetryError::status_error(std::string message, std::uint16_t status) {
    return {Kind::HttpStatus, std::move(message), status};
}

RetryError RetryError::fatal(std::string message) {
    return {Kind::Fatal, std::move(message), 0};
}

bool RetryError::retryable() const {
    switch (kind) {
        case Kind::Transport:
            return true;
        case Kind::HttpStatus:
            // For example, 429 and 503 are retried, while 404 and 600 are final.
            return status == 429 || (status >= 500 && status <= 599);
        case Kind::Fatal:
            return false;
    }
    // This is reached only for a kind value outside the enum's three cases.
    return false;
}

std::string RetryError::text() const {
    if (kind == Kind::HttpStatus) {
        // For example, status 503 with message "busy" gives "HTTP 503: busy".
        return fmt::format("HTTP {}: {}", status, message);
    }
    return message;
}

namespace detail {

void log_retry(std::string_view label, int attempt, const RetryError& error) {
    // The total shown after the slash is HTTP_RETRY.attempts, the same limit that with_http_retry
    // stops at.
    log_warn(kAuthLogTarget, "[RETRY] {} attempt {}/{} failed ({}) \xE2\x80\x94 retrying", label,
             attempt, HTTP_RETRY.attempts, error.text());
}

}  // namespace detail

}  // namespace kelvaran
