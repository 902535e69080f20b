/*
 * Builds the JSON answers that the sign-in style commands return, and reads fields out of the
 * account server's answers. Each reader falls back to none or a default instead of throwing when a
 * member is missing or has the wrong type. The arithmetic on seconds saturates at the uint64
 * maximum, so a huge lifetime or lock time never wraps around.
 */
#include "auth/session_answers.hpp"

#include <limits>

namespace kelvaran {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Testing a against kMax - b avoids forming the sum first; for example, a = kMax - 10 and b =
    // 3600 gives kMax.
    return a > kMax - b ? kMax : a + b;
}

}  // namespace

nlohmann::json auth_success(std::uint64_t now, std::uint64_t expires_in) {
    return {
        {"ok", true}, {"expiresIn", expires_in}, {"expiresAt", saturating_add(now, expires_in)}};
}

std::uint64_t retry_after_ms(std::uint64_t locked_until, std::uint64_t now) {
    const std::uint64_t seconds = locked_until > now ? locked_until - now : 0;
    // Comparing against kMax / 1000 before multiplying keeps the product from overflowing; a lock
    // 30 seconds ahead gives 30000.
    return seconds > kMax / 1000 ? kMax : seconds * 1000;
}

nlohmann::json auth_failure(const std::string& code, const std::optional<std::string>& detail,
                            std::optional<std::uint64_t> locked_until, std::uint64_t now) {
    nlohmann::json answer = {{"ok", false}};
    if (locked_until) {
        answer["error"] = "TOO_MANY_ATTEMPTS";
        answer["retryAfterMs"] = retry_after_ms(*locked_until, now);
    } else {
        answer["error"] = code;
    }
    if (detail) {
        answer["detail"] = *detail;
    }
    return answer;
}

nlohmann::json refusal(const std::string& code) {
    return {{"ok", false}, {"error", code}};
}

std::uint64_t expires_in_of(const nlohmann::json& answer) {
    if (answer.is_object()) {
        const auto found = answer.find("expiresIn");
        // A negative, fractional or string expiresIn fails this test, so the default lifetime is
        // used instead.
        if (found != answer.end() && found->is_number_unsigned()) {
            return found->get<std::uint64_t>();
        }
    }
    return DEFAULT_TOKEN_LIFETIME_SECS;
}

std::optional<std::string> string_member(const nlohmann::json& value, const char* key) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto found = value.find(key);
    if (found == value.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::optional<std::string> game_id_of(const nlohmann::json& answer) {
    if (!answer.is_object()) {
        return std::nullopt;
    }
    const auto user = answer.find("user");
    return user == answer.end() ? std::nullopt : string_member(*user, "gameId");
}

}  // namespace kelvaran
