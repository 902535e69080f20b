/*
 * Tests the parser for the test-network JSON file. One test gives every known key and checks that
 * each one lands in its field, and that an empty object is accepted. The other walks through
 * malformed inputs and checks that each is refused with a message naming both the file and the
 * fault. Loading a path that does not exist gives a fixed "cannot be read" message.
 */
#include "test_network/test_network_file.hpp"

#include <gtest/gtest.h>

#include "support/test_dirs.hpp"

namespace kelvaran {
namespace {

TEST(TestNetworkFile, ReadsEveryKey) {
    testing::TempDir dir;
    // The CA file must exist on disk because the parser requires caFile to name a file. A single
    // header line is enough for this parse to succeed.
    testing::write_file(dir / "ca.pem", "-----BEGIN CERTIFICATE-----\n");
    // The CA path is spliced into the raw JSON because it must be absolute and must point to a
    // real file.
    const std::string text = R"({
      "hosts": {"auth.example.net:443": "127.0.0.1:40123", "[::1]:8443": "127.0.0.2:1"},
      "caFile": ")" + (dir / "ca.pem").string() +
                             R"(",
      "manifestPublicKeyPem": "-----BEGIN PUBLIC KEY-----\n",
      "updatePublicKey": "dW50cnVzdGVk"
    })";
    // The second argument is the path that the error messages name, as the next test checks.
    auto file = parse_test_network_file(text, "/t/net.json");
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->hosts.at("auth.example.net:443"), "127.0.0.1:40123");
    EXPECT_EQ(file->hosts.at("[::1]:8443"), "127.0.0.2:1");
    EXPECT_EQ(file->ca_file, dir / "ca.pem");
    EXPECT_EQ(file->manifest_public_key_pem, "-----BEGIN PUBLIC KEY-----\n");
    EXPECT_EQ(file->update_public_key, "dW50cnVzdGVk");
    // An empty object is valid, so every key is optional.
    EXPECT_TRUE(parse_test_network_file("{}", "/t/net.json"));
}

TEST(TestNetworkFile, RefusesWhatIsMalformedAndNamesTheFile) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each pair is a malformed input and a piece of the message it must raise. Matching is by
    // substring. Note that port 0 and port 70000 are refused, and that a target written as
    // localhost is refused even though it names the loopback host, because only a loopback address
    // counts.
    const Case cases[] = {
        {"not json", "not valid JSON"},
        {"[]", "expected a JSON object"},
        {R"({"hostz": {}})", "unknown key \"hostz\""},
        {R"({"hosts": []})", "\"hosts\" must be an object"},
        {R"({"hosts": {"auth.example.net": "127.0.0.1:1"}})",
         "\"auth.example.net\" is not host:port"},
        {R"({"hosts": {"a:0": "127.0.0.1:1"}})", "\"a:0\" is not host:port"},
        {R"({"hosts": {"a:443": "127.0.0.1:70000"}})",
         "the target of \"a:443\" is not address:port"},
        {R"({"hosts": {"a:443": "10.0.0.1:80"}})", "must be a loopback address"},
        {R"({"hosts": {"a:443": "localhost:80"}})", "must be a loopback address"},
        {R"({"caFile": "relative.pem"})", "\"caFile\" must be an absolute path"},
        {R"({"caFile": "/no/such/ca.pem"})", "is not a file"},
        {R"({"updatePublicKey": ""})", "\"updatePublicKey\" must be a non-empty text"},
        {R"({"manifestPublicKeyPem": 5})", "\"manifestPublicKeyPem\" must be a non-empty text"},
    };
    for (const auto& c : cases) {
        auto file = parse_test_network_file(c.text, "/t/net.json");
        ASSERT_FALSE(file) << c.text;
        // Every refusal starts with the file's path, whatever the fault.
        EXPECT_NE(file.error().find("test-network file /t/net.json: "), std::string::npos)
            << file.error();
        EXPECT_NE(file.error().find(c.message), std::string::npos)
            << c.text << " -> " << file.error();
    }
    // Loading reads from disk. An unreadable path gives exactly this message, with nothing after
    // the prefix.
    auto missing = load_test_network_file("/no/such/net.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "test-network file /no/such/net.json: cannot be read");
}

}  // namespace
}  // namespace kelvaran
