// Downloading a manifest document or signature: kinds, messages, pauses and request counts.
#include "config/manifest_fetch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config_test_support.hpp"
#include "fakes/fake_server.hpp"

namespace kelvaran {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeServer;
using ::testing::HasSubstr;
using testing::ScriptedAnswer;
using ::testing::StartsWith;
using Kind = ManifestErrorKind;

constexpr const char* kPath = "/manifest.json";
// The byte limit passed to every fetch. The limit cases serve exactly this many bytes, and one
// more.
constexpr std::size_t kLimit = 1024;

ScriptedAnswer status(int code, std::string body = {}) {
    return ScriptedAnswer::text(code, std::move(body));
}

// A 200 answer whose 600-byte body is cut off after the given number of bytes. The cases expect
// this to end as a body read failure.
ScriptedAnswer truncated(std::size_t after) {
    auto answer = ScriptedAnswer::text(200, std::string(600, 'x'));
    answer.truncate_after = after;
    return answer;
}

// A server that is stopped before its listening loop has started can block its stop for good:
// one answered request first proves it is listening.
void wait_until_listening(FakeServer& server, const HttpClient& client) {
    server.on("GET", "/up", status(200));
    HttpRequest probe;
    probe.url = server.base_url() + "/up";
    probe.headers.push_back({"Connection", "close"});  // nothing kept open to delay a stop
    ASSERT_TRUE(client.send(probe).ok());
}

// Answers are served in order, and the cases with a single answer but three requests show the last
// answer repeating. Either body is set (success) or kind and message are (failure). requests and
// pauses are the expected counts.
struct FetchCase {
    const char* name;
    std::vector<ScriptedAnswer> answers;
    bool with_session;
    std::optional<std::string> body;  // success
    std::optional<Kind> kind;         // failure
    std::string message;              // failure, exact unless it ends with "*"
    std::size_t requests;
    std::vector<std::chrono::milliseconds> pauses;
};

class ManifestFetch : public ::testing::TestWithParam<FetchCase> {
  protected:
    FakeServer server;
    testing::RecordingSleeper sleeper;
};

TEST_P(ManifestFetch, FollowsTheRetryRule) {
    const FetchCase& c = GetParam();
    server.on_sequence("GET", kPath, c.answers);
    auto client = build_http_client(8);
    ASSERT_TRUE(client.ok()) << client.error();
    // instance() installs the capturing pipeline on its first call, so it must run before the
    // fetch. clear() drops lines from earlier cases, because the capture is process-wide.
    auto& log = testing::CapturedLog::instance();
    log.clear();

    const std::optional<std::string> token =
        c.with_session ? std::optional<std::string>("tok-123") : std::nullopt;
    auto result = fetch_bytes_with_retry(*client, token, "Manifest", server.base_url() + kPath,
                                         kLimit, sleeper);

    if (c.body) {
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(*result, *c.body);
    } else {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, *c.kind);
        // A trailing '*' turns the expected message into a prefix, so "Manifest body read failed:
        // *" accepts any read error text after the colon.
        if (c.message.ends_with('*')) {
            EXPECT_THAT(result.error().message,
                        StartsWith(c.message.substr(0, c.message.size() - 1)));
        } else {
            EXPECT_EQ(result.error().message, c.message);
        }
    }
    EXPECT_EQ(server.requests_to(kPath).size(), c.requests);
    // Each pause is recorded rather than slept, so the list shows exactly how long each retry
    // would have waited.
    EXPECT_EQ(sleeper.pauses, c.pauses);
    // One warning before each pause, for attempts 1 and 2 of 3.
    const auto warnings = log.lines_with("[RETRY] Manifest attempt ");
    // There are as many warnings as pauses: a warning is logged only when another attempt follows,
    // never after the last attempt or after a final status.
    ASSERT_EQ(warnings.size(), c.pauses.size());
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        EXPECT_THAT(warnings[i], HasSubstr(" WARN "));
        EXPECT_THAT(warnings[i], HasSubstr("attempt " + std::to_string(i + 1) + "/3 failed ("));
        EXPECT_THAT(warnings[i], ::testing::EndsWith(") \xE2\x80\x94 retrying"));
    }
    // c.kind is an optional, so success cases compare unequal here and skip the check. Only the
    // 503 case checks a full line, which shows the status and the final message inside the
    // parentheses.
    if (c.kind == Kind::Unreachable && c.message.starts_with("Manifest unavailable (HTTP 503")) {
        EXPECT_THAT(warnings[0],
                    ::testing::EndsWith("[RETRY] Manifest attempt 1/3 failed (HTTP 503: Manifest "
                                        "unavailable (HTTP 503 Service Unavailable)) \xE2\x80\x94 "
                                        "retrying"));
    }
}

// The expected backoff: 300 ms after the first failed attempt, 600 ms after the second, and no
// pause after the third, which ends the fetch.
const std::vector<std::chrono::milliseconds> kBothPauses{300ms, 600ms};

// The cases show the rule. 503, 429, an unrecognised 599, and failed or oversized body reads are
// retried for up to three attempts. 401 and 404 are final, reported as SessionRefused and NotFound
// only when a session is given and as Unreachable otherwise. 403 and 400 are final and
// Unreachable. A 204 succeeds with an empty body. A body of exactly kLimit bytes passes, and one
// byte more fails. Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Answers, ManifestFetch,
    ::testing::Values(FetchCase{"RecoversOnTheThirdAttempt",
                                {status(503), status(503), status(200, "doc")},
                                false,
                                "doc",
                                {},
                                "",
                                3,
                                kBothPauses},
                      FetchCase{"UnavailableThreeTimes",
                                {status(503)},
                                true,
                                {},
                                Kind::Unreachable,
                                "Manifest unavailable (HTTP 503 Service Unavailable)",
                                3,
                                kBothPauses},
                      FetchCase{"TooManyRequestsIsRepeated",
                                {status(429)},
                                false,
                                {},
                                Kind::Unreachable,
                                "Manifest unavailable (HTTP 429 Too Many Requests)",
                                3,
                                kBothPauses},
                      FetchCase{"UnknownServerStatus",
                                {status(599), status(200, "late")},
                                false,
                                "late",
                                {},
                                "",
                                2,
                                {300ms}},
                      FetchCase{"UnauthorizedWithSession",
                                {status(401)},
                                true,
                                {},
                                Kind::SessionRefused,
                                "Manifest unavailable (HTTP 401 Unauthorized)",
                                1,
                                {}},
                      FetchCase{"UnauthorizedWithoutSession",
                                {status(401)},
                                false,
                                {},
                                Kind::Unreachable,
                                "Manifest unavailable (HTTP 401 Unauthorized)",
                                1,
                                {}},
                      FetchCase{"NotFoundWithSession",
                                {status(404)},
                                true,
                                {},
                                Kind::NotFound,
                                "Manifest unavailable (HTTP 404 Not Found)",
                                1,
                                {}},
                      FetchCase{"NotFoundWithoutSession",
                                {status(404)},
                                false,
                                {},
                                Kind::Unreachable,
                                "Manifest unavailable (HTTP 404 Not Found)",
                                1,
                                {}},
                      FetchCase{"ForbiddenIsFinal",
                                {status(403)},
                                true,
                                {},
                                Kind::Unreachable,
                                "Manifest unavailable (HTTP 403 Forbidden)",
                                1,
                                {}},
                      FetchCase{"BadRequestIsFinal",
                                {status(400)},
                                false,
                                {},
                                Kind::Unreachable,
                                "Manifest unavailable (HTTP 400 Bad Request)",
                                1,
                                {}},
                      // A refusal's page larger than the limit is still judged by its status.
                      FetchCase{"LargeNotFoundPage",
                                {status(404, std::string(5000, 'p'))},
                                true,
                                {},
                                Kind::NotFound,
                                "Manifest unavailable (HTTP 404 Not Found)",
                                1,
                                {}},
                      FetchCase{"NoContentIsAnEmptyBody", {status(204)}, false, "", {}, "", 1, {}},
                      FetchCase{"TruncatedBody",
                                {truncated(10)},
                                false,
                                {},
                                Kind::Unreachable,
                                "Manifest body read failed: *",
                                3,
                                kBothPauses},
                      FetchCase{"TruncatedOnceThenWhole",
                                {truncated(10), status(200, "whole")},
                                false,
                                "whole",
                                {},
                                "",
                                2,
                                {300ms}},
                      FetchCase{"BodyBeyondTheLimit",
                                {status(200, std::string(kLimit + 1, 'b'))},
                                false,
                                {},
                                Kind::Unreachable,
                                "Manifest body read failed: *",
                                3,
                                kBothPauses},
                      FetchCase{"BodyAtTheLimit",
                                {status(200, std::string(kLimit, 'b'))},
                                false,
                                std::string(kLimit, 'b'),
                                {},
                                "",
                                1,
                                {}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The probe proves the server listens, so stop() cannot hang. Afterwards nothing answers at the
// URL, and each attempt fails to connect. After three tries with both pauses, the error names the
// given label "Manifest signature".
TEST(ManifestFetchTransport, RefusedConnectionsAreRetriedAndEndUnreachable) {
    auto client = build_http_client(8);
    ASSERT_TRUE(client.ok());
    FakeServer server;
    const auto url = server.base_url() + kPath;
    wait_until_listening(server, *client);
    server.stop();
    testing::RecordingSleeper sleeper;
    auto result =
        fetch_bytes_with_retry(*client, std::nullopt, "Manifest signature", url, kLimit, sleeper);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Unreachable);
    EXPECT_THAT(result.error().message, StartsWith("Manifest signature fetch failed: "));
    EXPECT_EQ(sleeper.pauses, kBothPauses);
}

TEST(ManifestFetchTransport, TheBearerTokenIsSentOnlyWhenGiven) {
    FakeServer server;
    server.on("GET", kPath, status(200, "doc"));
    auto client = build_http_client(8);
    ASSERT_TRUE(client.ok());
    testing::RecordingSleeper sleeper;
    const auto url = server.base_url() + kPath;
    // The same URL is fetched once with a token and once without. The recorded headers show
    // Authorization only on the first, and a missing header reads as an empty string.
    ASSERT_TRUE(
        fetch_bytes_with_retry(*client, std::string("tok-123"), "Manifest", url, kLimit, sleeper)
            .ok());
    ASSERT_TRUE(
        fetch_bytes_with_retry(*client, std::nullopt, "Manifest", url, kLimit, sleeper).ok());
    const auto requests = server.requests_to(kPath);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-123");
    EXPECT_EQ(requests[1].header("Authorization"), "");
}

TEST(ManifestFetchTransport, ATokenThatIsNoHeaderValueIsNeverSent) {
    FakeServer server;
    server.on("GET", kPath, status(200, "doc"));
    auto client = build_http_client(8);
    ASSERT_TRUE(client.ok());
    // The fetch is expected to send nothing, so this probe is the only request showing the server
    // listens before it goes out of scope.
    wait_until_listening(server, *client);
    testing::RecordingSleeper sleeper;
    // CR LF inside the token would end the Authorization line and start a new header. The check
    // must reject it before any request is made, which the empty request list below confirms.
    auto result = fetch_bytes_with_retry(*client, std::string("tok\r\nX-Injected: 1"), "Manifest",
                                         server.base_url() + kPath, kLimit, sleeper);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Unreachable);
    EXPECT_EQ(result.error().message,
              "Manifest fetch failed: the session token is not a valid header value");
    EXPECT_TRUE(server.requests_to(kPath).empty());
}

// https is accepted in any letter case. Plain http is accepted only for loopback hosts, and only
// in builds with the test-network define.
TEST(BearerAllowed, OnlyHttpsOrALoopbackAddressInTestBuilds) {
    EXPECT_TRUE(bearer_allowed("https://www.example.net/manifest.json"));
    EXPECT_TRUE(bearer_allowed("HTTPS://www.example.net"));
    EXPECT_FALSE(bearer_allowed("http://www.example.net/manifest.json"));
    EXPECT_FALSE(bearer_allowed("http://127.0.0.1.example.net/m"));
    EXPECT_FALSE(bearer_allowed("http://127.0.0.1@example.net/m"));
    EXPECT_FALSE(bearer_allowed("ftp://127.0.0.1/m"));
    EXPECT_FALSE(bearer_allowed("manifest.json"));
#if defined(KELVARAN_TEST_NETWORK)
    EXPECT_TRUE(bearer_allowed("http://127.0.0.1:8080/m"));
    // Any 127.x.y.z address counts as loopback, as does the bracketed IPv6 ::1 with a port.
    EXPECT_TRUE(bearer_allowed("http://127.9.8.7/m"));
    EXPECT_TRUE(bearer_allowed("http://[::1]:8080/m"));
#else
    // Without the test-network define, even a loopback http URL is refused.
    EXPECT_FALSE(bearer_allowed("http://127.0.0.1:8080/m"));
#endif
}

TEST(HeaderValues, PrintableAsciiOnly) {
    EXPECT_TRUE(is_valid_header_value("abc.DEF-123_~+/= \t"));
    // Tab and space pass, while CR, LF, NUL, 0x7F and bytes above 0x7F each fail. The NUL case
    // needs the explicit length 3, or the string would stop at the NUL.
    for (const std::string& bad :
         std::vector<std::string>{"a\rb", "a\nb", std::string("a\0b", 3), "a\x7f", "caf\xC3\xA9"}) {
        EXPECT_FALSE(is_valid_header_value(bad));
    }
}

TEST(RefusalBuilders, AreRefusedWithTheirTexts) {
    // Signature and format failures share the Refused kind and differ only in their text. The
    // format error puts the given detail after a fixed prefix.
    const auto signature = manifest_signature_refused();
    EXPECT_EQ(signature.kind, Kind::Refused);
    EXPECT_EQ(signature.text(),
              "Manifest signature verification failed \xE2\x80\x94 refusing to install mods");
    EXPECT_EQ(signature.text().size(), 67u);
    const auto format = invalid_manifest_error("missing field `servers` at line 1 column 2");
    EXPECT_EQ(format.kind, Kind::Refused);
    EXPECT_EQ(format.text(), "Invalid manifest format: missing field `servers` at line 1 column 2");
}

TEST(HttpStatusText, StandardPhraseOrUnknown) {
    EXPECT_EQ(http_status_text(503), "503 Service Unavailable");
    EXPECT_EQ(http_status_text(401), "401 Unauthorized");
    // A code with no standard phrase still gets its number, followed by a placeholder. 599 is also
    // the unknown status that the fetch cases retry.
    EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace kelvaran
