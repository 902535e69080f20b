// Which manifest a refresh applies: the personal one with a session, one renewal after a 401,
// the public one when the personal one is missing or out of reach and the cached copy is not
// this player's, and never the public one after a refusal. Against the fake website, over TLS.
#include "config/personal_manifest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/manifest_owner.hpp"
#include "config/manifest_verify.hpp"
#include "config_test_support.hpp"
#include "fakes/fake_network.hpp"
#include "utils/network_fixture.hpp"

namespace kelvaran {
namespace {

using testing::FakeNetwork;
using testing::FakeWebsite;
using ::testing::HasSubstr;
using testing::read_file;
using testing::ScriptedAnswer;
using ::testing::StartsWith;
using testing::write_file;
using Kind = ManifestErrorKind;
namespace fs = std::filesystem;

const std::string kKeeping = "[MANIFEST] Personal manifest unavailable (";
// The exact info line written when a refused session leads to a second request with a renewed one.
const std::string kRenewing = "[MANIFEST] Session refused, asking again with a renewed one";

// The personal manifest keeps only the first demo mode and relabels it. A personal answer is
// therefore recognisable by its single "Personal survival" mode, while the public one has three
// modes.
testing::FakeNetworkOptions network_options() {
    testing::FakeNetworkOptions options;
    auto personal = testing::demo_modes();
    personal.resize(1);
    personal[0].label = "Personal survival";
    options.personal_modes["demo"] = personal;
    return options;
}

class PersonalManifest : public testing::TempHome {
  protected:
    // Creating the config folder up front lets tests write manifest_owner.txt and
    // manifest_floor.json before any refresh runs.
    PersonalManifest() { fs::create_directories(config_dir()); }

    // Routes the website host on port 443 to the fake server's loopback port, trusts the fake CA,
    // and embeds the fake signing key's public half.
    NetworkSettings settings() {
        NetworkSettings settings = testing::network_settings(
            nullptr, {testing::to_loopback(net.website_host(), 443, net.website().server().port())},
            net.ca_file());
        settings.manifest_public_key_pem = net.manifest_key().public_key_pem();
        return settings;
    }
    // Opens a real session for "demo" on the fake accounts, so the website accepts its token.
    StoredSession live_session() {
        return {"demo", net.accounts().open_session(*net.accounts().find("demo"))["token"]};
    }
    // Counts every request the server received on that path, retries included.
    std::size_t personal_requests() {
        return net.website().server().requests_to(testing::kPersonalManifestPath).size();
    }
    std::size_t public_requests() {
        return net.website().server().requests_to(testing::kPublicManifestPath).size();
    }
    // An empty URL means the fake network's own manifest URL. The local configuration passed is
    // always empty.
    Result<LauncherConfig, ManifestError> refresh(const std::optional<StoredSession>& session,
                                                  const RenewSession& renew,
                                                  std::string manifest_url = {}) {
        if (manifest_url.empty()) {
            manifest_url = net.manifest_url();
        }
        return refresh_personal_manifest(manifest_url, session, renew, LauncherConfig{},
                                         cache_file(), sleeper);
    }

    // Members are built in declaration order, and that order is needed: the TLS folder exists
    // before the network writes into it, and the network exists before settings() reads its host,
    // port, CA file and key.
    testing::TempDir tls;
    FakeNetwork net{tls / "tls", network_options()};
    testing::ScopedNetwork scoped{settings()};
    testing::RecordingSleeper sleeper;
};

// stale is a token the website refuses with 401, which triggers exactly one renewal.
enum class SessionKind { none, live, stale };
enum class Renewal { gives_nothing, gives_live, gives_live_then_unreachable };
enum class Outcome { personal, public_one, failure };

// Fields after outcome have defaults, so success rows can stop early. log_parts lists substrings
// of the [MANIFEST] lines in the order they must appear.
struct DecisionCase {
    const char* name;
    SessionKind session;
    std::optional<std::string> owner;  // content of manifest_owner.txt
    std::function<void(FakeWebsite&)> setup;
    Renewal renewal;
    Outcome outcome;
    std::optional<Kind> kind = std::nullopt;  // failure
    std::string message = {};                 // failure, exact
    std::size_t personal_requests = 0;        // of the document (retries included)
    std::vector<std::string> log_parts = {};  // the info lines written, in order
};

class PersonalDecisions : public PersonalManifest,
                          public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(PersonalDecisions, FollowTheTable) {
    const DecisionCase& c = GetParam();
    if (c.owner) {
        write_file(config_dir() / "manifest_owner.txt", *c.owner);
    }
    if (c.setup) {
        c.setup(net.website());
    }
    std::optional<StoredSession> session;
    // none leaves the session empty, live opens a real one, and stale carries a token the website
    // refuses.
    if (c.session == SessionKind::live) {
        session = live_session();
    } else if (c.session == SessionKind::stale) {
        session = StoredSession{"demo", "expired-token"};
    }
    int renewals = 0;
    const RenewSession renew = [&]() -> std::optional<StoredSession> {
        ++renewals;
        switch (c.renewal) {
            case Renewal::gives_nothing:
                return std::nullopt;
            // The website's personal path is switched to a permanent 503 before the renewed
            // session is returned, so the second attempt fails as unreachable.
            case Renewal::gives_live_then_unreachable:
                net.website().answer_always("GET", testing::kPersonalManifestPath,
                                            ScriptedAnswer::text(503, "busy"));
                return live_session();
            case Renewal::gives_live:
                return live_session();
        }
        // Every enumerator returns inside the switch; this return only satisfies the compiler.
        return std::nullopt;
    };
    auto& log = testing::CapturedLog::instance();
    log.clear();

    auto result = refresh(session, renew);

    switch (c.outcome) {
        case Outcome::failure:
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind, *c.kind);
            EXPECT_EQ(result.error().message, c.message);
            break;
        case Outcome::personal:
            ASSERT_TRUE(result.ok()) << result.error().message;
            ASSERT_EQ(result->modes.size(), 1u);
            EXPECT_EQ(result->modes[0].label, "Personal survival");
            // A personal success records "demo" as the owner of the cached copy.
            EXPECT_EQ(read_file(config_dir() / "manifest_owner.txt"), "demo");
            break;
        case Outcome::public_one:
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(result->modes.size(), 3u);
            // Applying the public manifest leaves no owner file.
            EXPECT_FALSE(fs::exists(config_dir() / "manifest_owner.txt"));
            break;
    }
    EXPECT_EQ(public_requests(), c.outcome == Outcome::public_one ? 1u : 0u);
    EXPECT_EQ(personal_requests(), c.personal_requests);
    // A renewal happens once for a stale session and not at all otherwise, including after a 503
    // or a 404.
    EXPECT_EQ(renewals, c.session == SessionKind::stale ? 1 : 0);
    const auto lines = log.lines_with("[MANIFEST] ");
    ASSERT_EQ(lines.size(), c.log_parts.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_THAT(lines[i], HasSubstr(" INFO "));
        EXPECT_THAT(lines[i], HasSubstr(c.log_parts[i]));
        // Every line is info level, and the refused token never appears in the log.
        EXPECT_THAT(lines[i], ::testing::Not(HasSubstr("expired-token")));
    }
}

// A permanent 503 on the personal path. The table expects three personal requests for the rows
// using it, which are the retries of one fetch.
const auto kUnreachable = [](FakeWebsite& website) {
    website.answer_always("GET", testing::kPersonalManifestPath, ScriptedAnswer::text(503, "x"));
};
const std::string k503 = "Manifest unavailable (HTTP 503 Service Unavailable)";
const std::string k401 = "Manifest unavailable (HTTP 401 Unauthorized)";
const std::string k404 = "Manifest unavailable (HTTP 404 Not Found)";

// Read the rows this way. A refused session with nothing renewed makes one request, then keeps a
// copy owned by "demo" as an Unreachable failure, or takes the public manifest when no owner is
// recorded. An owner of "demo\n" is compared exactly, so it counts as another player. A 404 takes
// the public manifest even when the copy is owned. A refusal never asks the public path.
INSTANTIATE_TEST_SUITE_P(
    Table, PersonalDecisions,
    ::testing::Values(
        DecisionCase{"NoSessionAppliesThePublicOneAtOnce",
                     SessionKind::none,
                     std::nullopt,
                     {},
                     Renewal::gives_nothing,
                     Outcome::public_one},
        DecisionCase{"PersonalSuccess",
                     SessionKind::live,
                     std::nullopt,
                     {},
                     Renewal::gives_nothing,
                     Outcome::personal,
                     std::nullopt,
                     "",
                     1},
        DecisionCase{"SecondTryAfterARenewal",
                     SessionKind::stale,
                     std::nullopt,
                     {},
                     Renewal::gives_live,
                     Outcome::personal,
                     std::nullopt,
                     "",
                     2,
                     {kRenewing}},
        DecisionCase{"RefusedSessionWithOwnedCopyKeepsIt",
                     SessionKind::stale,
                     "demo",
                     {},
                     Renewal::gives_nothing,
                     Outcome::failure,
                     Kind::Unreachable,
                     k401,
                     1,
                     {kKeeping + k401 + "), keeping the cached one"}},
        DecisionCase{"RefusedSessionWithPublicCopyUsesThePublicOne",
                     SessionKind::stale,
                     std::nullopt,
                     {},
                     Renewal::gives_nothing,
                     Outcome::public_one,
                     std::nullopt,
                     "",
                     1,
                     {kKeeping + k401 + "), using the public one"}},
        DecisionCase{"UnreachableWithOwnedCopyKeepsIt",
                     SessionKind::live,
                     "demo",
                     kUnreachable,
                     Renewal::gives_nothing,
                     Outcome::failure,
                     Kind::Unreachable,
                     k503,
                     3,
                     {kKeeping + k503 + "), keeping the cached one"}},
        DecisionCase{"UnreachableWithAnotherPlayersCopyUsesThePublicOne",
                     SessionKind::live,
                     "Alex",
                     kUnreachable,
                     Renewal::gives_nothing,
                     Outcome::public_one,
                     std::nullopt,
                     "",
                     3,
                     {kKeeping + k503 + "), using the public one"}},
        DecisionCase{"OwnerWithALineEndIsAnotherOwner",
                     SessionKind::live,
                     "demo\n",
                     kUnreachable,
                     Renewal::gives_nothing,
                     Outcome::public_one,
                     std::nullopt,
                     "",
                     3,
                     {kKeeping + k503 + "), using the public one"}},
        DecisionCase{"RenewedButThenUnreachableIsJudgedUnreachable",
                     SessionKind::stale,
                     "demo",
                     {},
                     Renewal::gives_live_then_unreachable,
                     Outcome::failure,
                     Kind::Unreachable,
                     k503,
                     4,
                     {kRenewing, kKeeping + k503 + "), keeping the cached one"}},
        DecisionCase{"NotFoundUsesThePublicOneWhoeverOwnsTheCopy",
                     SessionKind::live,
                     "demo",
                     [](FakeWebsite& website) { website.set_bearer_refusal(404); },
                     Renewal::gives_nothing,
                     Outcome::public_one,
                     std::nullopt,
                     "",
                     1,
                     {kKeeping + k404 + "), using the public one"}},
        DecisionCase{"ARefusalNeverFallsBackToThePublicOne", SessionKind::live, std::nullopt,
                     [](FakeWebsite& website) {
                         // A personal manifest that declares the development environment, while a
                         // refresh expects production, so it is refused.
                         website.set_personal_manifest(
                             "demo", R"({"environment": "development", "servers": []})");
                     },
                     Renewal::gives_nothing, Outcome::failure, Kind::Refused,
                     "Manifest is for the development environment where production was expected",
                     1}),
    [](const auto& p) { return std::string(p.param.name); });

// A floor of version "9" makes the served personal manifest count as older. That is a refusal, so
// the public path is not asked.
TEST_F(PersonalManifest, AnOlderPersonalManifestIsRefusedAndThePublicOneNotAsked) {
    write_file(config_dir() / "manifest_floor.json", R"({"manifestVersion": "9"})");
    auto result = refresh(live_session(), {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Refused);
    EXPECT_THAT(result.error().message, StartsWith("Manifest is older than the one already"));
    EXPECT_EQ(public_requests(), 0u);
}

// The signature covers the document plus one extra space, so it does not match. The refusal leaves
// no cache file behind.
TEST_F(PersonalManifest, APublicManifestWhoseSignatureDoesNotMatchIsRefused) {
    const std::string document = testing::manifest_document(testing::demo_modes(), "2", "t");
    net.website().set_public_manifest_signed(document, net.manifest_key().sign(document + " "));
    auto result = refresh(std::nullopt, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Refused);
    EXPECT_EQ(result.error().message,
              "Manifest signature verification failed \xE2\x80\x94 refusing to install mods");
    EXPECT_FALSE(fs::exists(cache_file()));
}

// The URL is not given a scheme. The fetch fails as Unreachable with a "Manifest fetch failed: "
// message, and no request reaches the personal path.
TEST_F(PersonalManifest, AManifestUrlWithoutSchemeIsTriedAsItStands) {
    auto result = refresh(live_session(), {}, "www.example.net/manifest.json");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Unreachable);
    EXPECT_THAT(result.error().message, StartsWith("Manifest fetch failed: "));
    EXPECT_EQ(personal_requests(), 0u);
}

// The replaced key text is not a usable public key, so the refresh is refused before any request
// goes to either path.
TEST_F(PersonalManifest, AnUnusableKeyStopsBeforeAnyRequest) {
    NetworkSettings broken = settings();
    broken.manifest_public_key_pem =
        "-----BEGIN PUBLIC KEY-----\r\nAAAA\r\n-----END PUBLIC KEY-----\r\n";
    testing::ScopedNetwork replaced{broken};
    auto result = refresh(live_session(), {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Refused);
    EXPECT_THAT(result.error().message, StartsWith("Embedded public key invalid: "));
    EXPECT_EQ(personal_requests() + public_requests(), 0u);
}

// The development view is fetched directly: "demo" gets it, another signed-in account gets
// NotFound, and a 401 bearer refusal turns into SessionRefused.
TEST_F(PersonalManifest, TheDevelopmentViewIsServedToItsPlayerOnly) {
    net.website().set_development_view(
        "demo", R"({"manifestVersion": "2", "environment": "development", "servers": []})");
    auto key = manifest_public_key();
    ASSERT_TRUE(key.ok());
    const auto dev_url = *manifest_api_url(net.manifest_url(), kDevelopmentViewApiPath);
    auto view = fetch_verified_manifest(*key, dev_url, live_session(), "development", sleeper);
    ASSERT_TRUE(view.ok()) << view.error().message;
    EXPECT_EQ(view->manifest.manifest_version, "2");

    auto stranger = fetch_verified_manifest(
        *key, dev_url,
        StoredSession{"demo2fa",
                      net.accounts().open_session(*net.accounts().find("demo2fa"))["token"]},
        "development", sleeper);
    ASSERT_FALSE(stranger.ok());
    EXPECT_EQ(stranger.error().kind, Kind::NotFound);

    net.website().set_bearer_refusal(401);
    auto refused = fetch_verified_manifest(*key, dev_url, live_session(), "development", sleeper);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, Kind::SessionRefused);
}

// Checks manifest_owner_matches and forget_foreign_manifest. Owner names are compared
// case-sensitively. For the owner, nothing is removed. For another player, the cache, the verified
// copy, its signature and the owner file are all removed. manifest_floor.json stays in every case.
TEST_F(PersonalManifest, OwnershipDecidesWhatASignInOrALogoutRemoves) {
    const auto cache = cache_file();
    const auto files = std::vector<fs::path>{cache, config_dir() / "manifest_verified.json",
                                             config_dir() / "manifest_verified.json.sig",
                                             config_dir() / "manifest_owner.txt"};
    const auto floor = config_dir() / "manifest_floor.json";
    // Removing the files first keeps an owner file from the previous layout from lingering into
    // the next one.
    const auto lay_out = [&](std::optional<std::string> owner) {
        for (const auto& file : files) {
            fs::remove(file);
        }
        write_file(cache, "cache");
        write_file(files[1], "copy");
        write_file(files[2], "sig");
        if (owner) {
            write_file(files[3], *owner);
        }
        write_file(floor, "{}");
    };
    const auto present = [&] {
        std::vector<bool> exists;
        for (const auto& file : files) {
            exists.push_back(fs::exists(file));
        }
        return exists;
    };

    lay_out("demo");
    EXPECT_TRUE(manifest_owner_matches(cache, "demo"));
    EXPECT_FALSE(manifest_owner_matches(cache, "Demo"));
    forget_foreign_manifest(cache, "demo");
    EXPECT_EQ(present(), (std::vector<bool>{true, true, true, true}));
    forget_foreign_manifest(cache, "Alex");
    EXPECT_EQ(present(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(fs::exists(floor));

    lay_out(std::nullopt);  // the public copy stays, at sign-in and at logout
    EXPECT_FALSE(manifest_owner_matches(cache, "demo"));
    forget_foreign_manifest(cache, "Alex");
    forget_foreign_manifest(cache, std::nullopt);
    // Without an owner file, sign-in and logout both leave the three public files in place.
    EXPECT_EQ(present(), (std::vector<bool>{true, true, true, false}));

    lay_out("demo");  // logout removes an owned copy
    forget_foreign_manifest(cache, std::nullopt);
    EXPECT_EQ(present(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(fs::exists(floor));
}

}  // namespace
}  // namespace kelvaran
