#include "fakes/signing.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "support/test_dirs.hpp"

namespace kelvaran::testing {
namespace {

bool verifies(const std::string& pem, const std::string& bytes, const std::string& signature) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool ok =
        key && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                         bytes.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok;
}

TEST(Signing, P256SignaturesVerifyOnlyOverTheExactBytes) {
    P256TestKey key;
    const std::string document = R"({"manifestVersion":3})";
    const std::string signature = key.sign(document);
    EXPECT_EQ(static_cast<unsigned char>(signature[0]), 0x30);  // a DER SEQUENCE
    EXPECT_TRUE(verifies(key.public_key_pem(), document, signature));
    EXPECT_FALSE(verifies(key.public_key_pem(), document + " ", signature));
    EXPECT_FALSE(verifies(P256TestKey().public_key_pem(), document, signature));
}

TEST(Signing, MinisignKeysHaveTheUpdaterSettingsForm) {
    TempDir dir;
    MinisignTestKey key(dir.path());
    EXPECT_EQ(key.public_key_text().rfind("untrusted comment: minisign public key ", 0), 0u);
    EXPECT_EQ(key.public_key_base64().size(), 152u);
    write_file(dir / "update.bin", "new launcher");
    const std::string signature = key.sign_file(dir / "update.bin", "file:update.bin");
    EXPECT_NE(signature.find("trusted comment: file:update.bin"), std::string::npos);
}

}  // namespace
}  // namespace kelvaran::testing
