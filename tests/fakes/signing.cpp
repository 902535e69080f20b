/*
 * Implements the test keys with OpenSSL and the minisign program. P256TestKey keeps an EVP_PKEY
 * behind a private Key struct and signs with ECDSA over SHA-256. p256_verifies checks such
 * signatures against a PEM public key and reports any failure as false. MinisignTestKey runs
 * minisign through the shell to make a key pair and to sign files, then reads back the files
 * minisign wrote. Key creation and signing throw std::runtime_error when they fail.
 */
#include "fakes/signing.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <stdexcept>

#include "support/test_dirs.hpp"

namespace kelvaran::testing {

// Keeps the OpenSSL type out of the header.
struct P256TestKey::Key {
    EVP_PKEY* pkey = nullptr;
};

P256TestKey::P256TestKey() : key_(std::make_unique<Key>()) {
    key_->pkey = EVP_EC_gen("P-256");
    if (key_->pkey == nullptr) {
        throw std::runtime_error("could not make a P-256 key");
    }
}

// key_->pkey is never null here, because the constructor throws before finishing when key
// generation fails.
P256TestKey::~P256TestKey() {
    EVP_PKEY_free(key_->pkey);
}

std::string P256TestKey::public_key_pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_->pkey);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

std::string P256TestKey::sign(const std::string& bytes) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t size = 0;
    std::string signature;
    // A two-call pattern: the first call, with no buffer, gives the largest size; the second
    // writes the signature and sets its real size. DER ECDSA signatures vary in length, so the
    // string is trimmed afterwards.
    if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_->pkey) == 1 &&
        EVP_DigestSign(context, nullptr, &size,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1) {
        signature.resize(size);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        signature.resize(size);
    }
    EVP_MD_CTX_free(context);
    // An empty signature means one of the steps failed, so it throws rather than return one.
    if (signature.empty()) {
        throw std::runtime_error("could not sign with the P-256 key");
    }
    return signature;
}

MinisignTestKey::MinisignTestKey(const std::filesystem::path& folder)
    : secret_key_(folder / "sec.key") {
    const auto public_key = folder / "pub.key";
    // Paths are single-quoted for the shell. -W makes the secret key without a password, so
    // signing never prompts.
    const std::string command = "minisign -G -W -p '" + public_key.string() + "' -s '" +
                                secret_key_.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error(
            "minisign could not make a key (is the minisign package installed?)");
    }
    public_key_text_ = read_file(public_key);
}

std::string MinisignTestKey::public_key_base64() const {
    return base64_encode(public_key_text_);
}

std::string MinisignTestKey::sign_file(const std::filesystem::path& file,
                                       const std::string& trusted_comment) const {
    // The signature is written next to the file with .minisig appended, so update.bin gets
    // update.bin.minisig.
    const auto signature = file.string() + ".minisig";
    std::string command = "minisign -S -s '" + secret_key_.string() + "' -m '" + file.string() +
                          "' -x '" + signature + "'";
    // An empty comment leaves out -t, so minisign writes its own trusted comment.
    if (!trusted_comment.empty()) {
        command += " -t '" + trusted_comment + "'";
    }
    command += " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("minisign could not sign " + file.string());
    }
    return read_file(signature);
}

std::string base64_encode(const std::string& bytes) {
    // Four characters for every three bytes, rounded up, so 5 bytes take 8 characters. The string
    // is then cut to the count EVP_EncodeBlock returns.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

bool p256_verifies(const std::string& public_key_pem, const std::string& bytes,
                   const std::string& signature) {
    BIO* bio = BIO_new_mem_buf(public_key_pem.data(), static_cast<int>(public_key_pem.size()));
    // Unreadable PEM gives a null key, and the && chain below then yields false.
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // EVP_DigestVerify returns 1 only on a match. A mismatch or a malformed signature gives
    // another value and so false.
    const bool ok =
        key && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                         bytes.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok;
}

}  // namespace kelvaran::testing
