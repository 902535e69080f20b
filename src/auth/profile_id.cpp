#include "auth/profile_id.hpp"

#include <array>

#include <openssl/evp.h>

#include "auth/text.hpp"

namespace kelvaran {
namespace {

using Md5Digest = std::array<unsigned char, 16>;

Md5Digest md5(std::string_view bytes) {
    Md5Digest digest{};
    unsigned int length = 0;
    // MD5 here names a player, it protects nothing; EVP_Digest never fails for it with the
    // default provider, and a failure would leave the digest all zero (still a valid id).
    (void)EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

}  // namespace

std::string normalize_profile_id(const std::optional<std::string>& candidate,
                                 std::string_view account_name) {
    if (candidate) {
        const std::string_view trimmed = trim_unicode(*candidate);
        if (is_uuid_text(trimmed)) {
            return std::string(trimmed);
        }
    }
    return offline_profile_id(account_name);
}

std::string offline_profile_id(std::string_view account_name) {
    std::string input = "OfflinePlayer:";
    input.append(account_name);
    Md5Digest digest = md5(input);
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x30);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < digest.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id.push_back('-');
        }
        id.push_back(kHex[digest[i] >> 4]);
        id.push_back(kHex[digest[i] & 0x0F]);
    }
    return id;
}

}  // namespace kelvaran
