/*
 * Checks fetching a skin image over HTTPS into a PNG data URL. The fixture runs a TLS fake server
 * with a certificate from a test authority, and a fake resolver plus scoped network settings route
 * skins.test to it. Each test scripts answers on the server, calls fetch_skin through an auth
 * runtime, then inspects the requests the server saw, the pauses the fixture clock recorded and
 * the captured log.
 */
#include "auth/skin.hpp"

#include <gtest/gtest.h>

#include "auth_test_support.hpp"
#include "fakes/fake_server.hpp"
#include "fakes/tls.hpp"
#include "support/fake_resolver.hpp"
#include "utils/network_fixture.hpp"

namespace kelvaran::testing {
namespace {

using namespace std::chrono_literals;

// One TLS server stands for the public host skins.test; private.test resolves to the local
// network.
class SkinDownload : public AuthHome {
  protected:
    SkinDownload()
        : ca_(certificates_.path()),
          identity_(ca_.issue({"skins.test"})),
          server_(FakeServer::TlsFiles{identity_.cert_file.string(), identity_.key_file.string()}) {
        auto resolver = std::make_shared<FakeResolver>();
        resolver->add("skins.test", {"203.0.113.10"});
        resolver->add("private.test", {"10.0.0.7"});
        network_ = std::make_unique<ScopedNetwork>(network_settings(
            resolver, {to_loopback("skins.test", 443, server_.port())}, ca_.ca_file()));
    }

    Result<std::string> fetch(const std::string& url) { return fetch_skin(runtime_, url); }
    std::size_t requests_to(const std::string& path) const {
        return server_.requests_to(path).size();
    }

    // Members are initialized in declaration order, and the constructor needs this order: ca_
    // reads the certificate folder, identity_ is issued by ca_, and server_ serves identity_.
    TempDir certificates_;
    TestCertificateAuthority ca_;
    TlsIdentity identity_;
    FakeServer server_;
    // Built in the constructor body because it needs the port the server is already listening on.
    std::unique_ptr<ScopedNetwork> network_;
    AuthRuntime runtime_{context, calling_thread_pool()};
};

TEST(Base64, StandardAlphabetWithPadding) {
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    // Two bytes give three characters and one pad character, and the expected output uses the
    // standard alphabet's + and /.
    EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
}

TEST_F(SkinDownload, RefusedUrlsSendNothing) {
    // An empty URL means no skin: it succeeds with an empty string instead of being refused.
    EXPECT_EQ(*fetch(""), "");
    // private.test differs from skins.test only in resolving to a private address, so its refusal
    // rests on the resolved address. The over-long URL below is refused for its length alone.
    for (const char* url :
         {"http://skins.test/a.png", "https://localhost/a.png", "https://private.test/a.png",
          "https://10.0.0.1/a.png", "https://127.0.0.1/a.png", "skins.test/a.png"}) {
        EXPECT_EQ(fetch(url).error(), kInvalidSkinUrl) << url;
    }
    EXPECT_EQ(fetch("https://skins.test/" + std::string(2048, 'a')).error(), kInvalidSkinUrl);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(SkinDownload, BodyBecomesAPngDataUrl) {
    server_.on("GET", "/steve.jpg", ScriptedAnswer::text(200, "\xFF\xD8\xFFjpeg", "image/jpeg"));
    // The prefix is image/png whatever content type the answer declares.
    EXPECT_EQ(*fetch("https://skins.test/steve.jpg"), "data:image/png;base64,/9j/anBlZw==");
    const auto sent = server_.requests_to("/steve.jpg").at(0);
    EXPECT_EQ(sent.header("Authorization"), "");
    server_.on("GET", "/empty", ScriptedAnswer::text(200, ""));
    // An empty body answers no skin, not a bare data URL prefix.
    EXPECT_EQ(*fetch("https://skins.test/empty"), "");
}

TEST_F(SkinDownload, FailedDownloadsAnswerNoSkin) {
    server_.on("GET", "/missing", ScriptedAnswer::json(404, {{"error", "NOT_FOUND"}}));
    // A 404 is not retried.
    EXPECT_EQ(*fetch("https://skins.test/missing"), "");
    EXPECT_EQ(requests_to("/missing"), 1u);

    server_.on("GET", "/busy", ScriptedAnswer::text(503, ""));
    EXPECT_EQ(*fetch("https://skins.test/busy"), "");
    // A 503 is retried: three attempts with pauses that double, 300 ms then 600 ms, and one RETRY
    // log line before each retry naming the status.
    EXPECT_EQ(requests_to("/busy"), 3u);
    EXPECT_EQ(clock.pauses(), (std::vector<std::chrono::milliseconds>{300ms, 600ms}));
    const auto lines = CapturedLog::instance().lines_with("[RETRY] skin attempt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("(HTTP 503: skin)"), std::string::npos) << lines[0];
}

TEST_F(SkinDownload, RedirectIsNotFollowed) {
    server_.on("GET", "/moved", ScriptedAnswer::redirect(302, "https://skins.test/real.png"));
    server_.on("GET", "/real.png", ScriptedAnswer::text(200, "PNG", "image/png"));
    // The 302 counts as a failed download, and its target is never requested.
    EXPECT_EQ(*fetch("https://skins.test/moved"), "");
    EXPECT_EQ(requests_to("/moved"), 1u);
    EXPECT_EQ(requests_to("/real.png"), 0u);
}

TEST_F(SkinDownload, SizeLimit) {
    server_.on("GET", "/exact", ScriptedAnswer::text(200, std::string(kMaxSkinBytes, 'x')));
    auto exact = fetch("https://skins.test/exact");
    ASSERT_TRUE(exact.ok()) << exact.error();
    // A body of exactly kMaxSkinBytes is still accepted, so the limit is inclusive.
    EXPECT_EQ(*exact, kPngDataUrlPrefix + base64_encode(std::string(kMaxSkinBytes, 'x')));

    // One byte over, then the body stalls: the answer comes from the first bytes, so the
    // download never waits for the rest.
    auto over = ScriptedAnswer::text(200, std::string(8 * kMaxSkinBytes, 'x'));
    over.stall_after = kMaxSkinBytes + 1;
    over.stall = 60s;
    server_.on("GET", "/over", over);
    EXPECT_EQ(fetch("https://skins.test/over").error(), kSkinTooLarge);
    EXPECT_EQ(requests_to("/over"), 1u);
    // No pauses were recorded, so a too-large body is refused at once and not retried.
    EXPECT_TRUE(clock.pauses().empty());
}

}  // namespace
}  // namespace kelvaran::testing
