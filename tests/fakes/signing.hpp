// Test keys for what the launcher verifies: a P-256 key for the signed manifest (DER ECDSA
// signatures over SHA-256 of the exact bytes) and a minisign key for updates (made by Debian's
// minisign program).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kelvaran::testing {

class P256TestKey {
  public:
    P256TestKey();  // a fresh key pair
    ~P256TestKey();
    P256TestKey(const P256TestKey&) = delete;
    P256TestKey& operator=(const P256TestKey&) = delete;

    std::string public_key_pem() const;
    // DER ECDSA-Sig-Value over SHA-256 of the bytes.
    std::string sign(const std::string& bytes) const;

  private:
    struct Key;
    std::unique_ptr<Key> key_;
};

class MinisignTestKey {
  public:
    // Makes a key pair without a password in the folder (pub.key, sec.key).
    explicit MinisignTestKey(const std::filesystem::path& folder);

    // The two-line public-key text, and its base64 form as the updater settings hold it.
    const std::string& public_key_text() const { return public_key_text_; }
    std::string public_key_base64() const;
    // The .minisig text of a file signed with this key (prehashed, as minisign signs by default).
    std::string sign_file(const std::filesystem::path& file,
                          const std::string& trusted_comment = {}) const;

  private:
    std::filesystem::path secret_key_;
    std::string public_key_text_;
};

std::string base64_encode(const std::string& bytes);

// Whether the DER signature verifies over SHA-256 of the bytes with the PEM public key.
bool p256_verifies(const std::string& public_key_pem, const std::string& bytes,
                   const std::string& signature);

}  // namespace kelvaran::testing
