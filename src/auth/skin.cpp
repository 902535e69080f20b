#include "auth/skin.hpp"

#include <optional>
#include <utility>

#include <openssl/evp.h>

#include "auth/http_retry.hpp"
#include "utils/address_guard.hpp"
#include "utils/guarded_fetch.hpp"

namespace kelvaran {
namespace {

// What the download step ends with: the body (possibly empty, also after the retry gave up), or
// a refusal of the whole command.
using SkinDownload = Result<std::string>;

SkinDownload download_skin(const std::string& url, platform::Sleeper& sleeper) {
    // Name resolution blocks too, so the check runs here on the pool; nothing is sent when it
    // fails. The fetch checks again and connects only to the addresses it approved.
    if (!is_public_https_url(url)) {
        return fail(kInvalidSkinUrl);
    }
    GuardedFetchOptions options;
    options.timeout_seconds = kSkinTimeoutSeconds;
    options.max_body_bytes = kMaxSkinBytes;
    options.follow_redirects = false;
    std::optional<std::string> refusal;
    const auto attempt = [&]() -> RetryResult<std::string> {
        auto response = guarded_fetch(url, options);
        if (!response) {
            const HttpError& error = response.error();
            const bool status_failed =
                error.status != 0 && (error.status < 200 || error.status > 299);
            if (status_failed) {
                return fail(RetryError::status_error(kSkinRetryLabel,
                                                     static_cast<std::uint16_t>(error.status)));
            }
            switch (error.kind) {
                case HttpError::Kind::too_large:
                    refusal = kSkinTooLarge;
                    return fail(RetryError::fatal(kSkinTooLarge));
                case HttpError::Kind::invalid_request:
                    // The client could not be built (the URL itself passed the check already).
                    refusal = error.message;
                    return fail(RetryError::fatal(error.message));
                case HttpError::Kind::refused:
                    // The name no longer resolves to public addresses only.
                    refusal = kInvalidSkinUrl;
                    return fail(RetryError::fatal(kInvalidSkinUrl));
                default:
                    return fail(RetryError::transport(error.message));
            }
        }
        if (response->status < 200 || response->status > 299) {
            return fail(RetryError::status_error(kSkinRetryLabel,
                                                 static_cast<std::uint16_t>(response->status)));
        }
        return std::move(response->body);
    };
    auto body = with_http_retry(kSkinRetryLabel, attempt, sleeper);
    if (refusal) {
        return fail(*refusal);
    }
    return body ? std::move(body).value() : std::string();
}

}  // namespace

std::string base64_encode(const std::string& bytes) {
    if (bytes.empty()) {
        return {};
    }
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

Result<std::string> fetch_skin(const AuthRuntime& runtime, const std::string& skin_url) {
    if (skin_url.empty()) {
        return std::string();
    }
    auto downloaded = run_blocking(runtime.pool, [&, sleeper = runtime.context.sleeper] {
        return download_skin(skin_url, *sleeper);
    });
    if (!downloaded) {
        return fail(downloaded.error());
    }
    if (!*downloaded) {
        return fail(downloaded->error());
    }
    const std::string& body = downloaded->value();
    if (body.empty()) {
        return std::string();
    }
    return kPngDataUrlPrefix + base64_encode(body);
}

}  // namespace kelvaran
