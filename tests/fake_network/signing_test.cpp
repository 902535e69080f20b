#include "fakes/signing.hpp"

#include <gtest/gtest.h>

#include "support/test_dirs.hpp"

namespace kelvaran::testing {
namespace {

TEST(Signing, P256SignaturesVerifyOnlyOverTheExactBytes) {
    P256TestKey key;
    const std::string document = R"({"manifestVersion":3})";
    const std::string signature = key.sign(document);
    EXPECT_EQ(static_cast<unsigned char>(signature[0]), 0x30);  // a DER SEQUENCE
    EXPECT_TRUE(p256_verifies(key.public_key_pem(), document, signature));
    EXPECT_FALSE(p256_verifies(key.public_key_pem(), document + " ", signature));
    EXPECT_FALSE(p256_verifies(P256TestKey().public_key_pem(), document, signature));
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
