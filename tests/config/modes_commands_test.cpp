// get_modes and refresh_manifest: answers, refusals, the fallback to the last trusted copy.
#include "commands/modes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/config_loader.hpp"
#include "config_test_support.hpp"

namespace kelvaran {
namespace {

using ::testing::HasSubstr;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;
using Kind = ManifestErrorKind;

// Tests get_modes and refresh_manifest directly, with every collaborator of refresh_manifest
// replaced through RefreshManifestDeps. The replacements are a fake session source, a refresh
// function that records its arguments and returns the preset `next`, a blocking runner that counts
// its runs and can fail on demand, and a sink for user-facing lines. kLocal is the local
// configuration and kCache the last stored copy. The cache lacks minecraftVersion and maxPlayers,
// so fallback answers show which values are filled in from the local file. The tests check the
// answer text, the arguments that reached the refresh, the log lines and perf mark, and that the
// files on disk are left as they were.
constexpr const char* kLocal = R"({"configVersion": 8, "displayName": "Local",
  "manifestUrl": "https://www.example.net/manifest.json",
  "modes": [{"id": "a", "label": "Local A", "minecraftVersion": "1.20.1", "maxPlayers": 40}]})";
constexpr const char* kCache = R"({"configVersion": 8, "displayName": "Cached",
  "modes": [{"id": "a", "label": "Cached A"}, {"id": "b", "label": "Cached B"}]})";

// load hands back whatever `stored` holds, generation reports `counter`, and renew records the
// generation it was given. Every renewal succeeds with a fresh session for "Steve".
class FakeSessions final : public SessionSource {
  public:
    std::optional<StoredSession> stored;
    std::uint64_t counter = 41;
    std::vector<std::uint64_t> renewals;  // the generation each renewal was given

    std::optional<StoredSession> load() override { return stored; }
    std::uint64_t generation() override { return counter; }
    std::optional<StoredSession> renew(std::uint64_t seen) override {
        renewals.push_back(seen);
        return StoredSession{"Steve", "renewed-token"};
    }
};

// One recorded refresh call. The local configuration is kept only as its display name, which is
// enough to prove that the local file was passed through.
struct RefreshCall {
    std::string url;
    std::optional<StoredSession> session;
    fs::path cache_path;
    std::string local_display_name;
};

class ModeListCommands : public testing::TempHome {
  protected:
    FakeSessions sessions;
    std::vector<RefreshCall> calls;
    std::vector<std::pair<std::string, std::string>> user_lines;
    int blocking_runs = 0;
    // The outcome the fake refresh returns. It defaults to an Unreachable failure, so a test that
    // does not set it runs the failure path.
    Result<LauncherConfig, ManifestError> next = fail(ManifestError{Kind::Unreachable, "down"});
    // When set, the blocking runner returns this text as its error and does not run the work at
    // all.
    std::optional<std::string> runtime_failure;

    // Builds fresh deps on each call, all bound to this fixture's members. The refresh lambda
    // calls renew once whenever a session was passed, so tests can see which generation the
    // renewal was tied to. The runner runs the work synchronously on the test thread.
    RefreshManifestDeps deps() {
        return RefreshManifestDeps{
            sessions,
            [this](const std::string& url, const std::optional<StoredSession>& session,
                   const RenewSession& renew, const LauncherConfig& local,
                   const fs::path& cache_path) -> ManifestRefreshOutcome {
                calls.push_back({url, session, cache_path, local.display_name.value_or("")});
                if (session) {
                    (void)renew();
                }
                return next;
            },
            [this](std::function<ManifestRefreshOutcome()> work) -> Result<ManifestRefreshOutcome> {
                ++blocking_runs;
                if (runtime_failure) {
                    return fail(*runtime_failure);
                }
                return work();
            },
            [this](std::string_view level, std::string_view message) {
                user_lines.emplace_back(level, message);
            },
        };
    }

    // Parses and re-serializes the text, so expected answers are compared in the serializer's own
    // form rather than as the literal source text.
    static std::string json_of(const std::string& text) {
        auto config = parse_launcher_config(text);
        EXPECT_TRUE(config.ok()) << config.error();
        return launcher_config_to_json(*config).value();
    }
};

TEST_F(ModeListCommands, GetModesOnAFreshMachineAnswersTheDefault) {
    auto answer = get_modes();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, json_of(std::string(DEFAULT_LAUNCHER_CONFIG)));
    // Answering the default also writes it to disk, unchanged.
    EXPECT_EQ(read_file(modes_file()), DEFAULT_LAUNCHER_CONFIG);
}

TEST_F(ModeListCommands, AnUnreadableModesFileRefusesBothCommands) {
    // A directory in place of modes.json makes reading it fail. Both commands then refuse with the
    // same message, which names modes.json, and refresh stops before any blocking work.
    fs::create_directories(modes_file());
    auto modes = get_modes();
    ASSERT_FALSE(modes.ok());
    EXPECT_THAT(modes.error(), HasSubstr("modes.json"));
    auto refreshed = refresh_manifest(deps());
    ASSERT_FALSE(refreshed.ok());
    EXPECT_EQ(refreshed.error(), modes.error());
    EXPECT_EQ(blocking_runs, 0);
}

TEST_F(ModeListCommands, WithoutAManifestUrlNothingIsAsked) {
    // Three spellings of "no URL": the key absent, null, and an empty string. Each is refused with
    // NO_MANIFEST_URL before the runner or the refresh is reached.
    for (const std::string url : {"", "\"manifestUrl\": null, ", "\"manifestUrl\": \"\", "}) {
        write_file(modes_file(), "{" + url + "\"configVersion\": 8, \"modes\": []}");
        auto answer = refresh_manifest(deps());
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), "NO_MANIFEST_URL");
    }
    EXPECT_EQ(blocking_runs, 0);
    EXPECT_TRUE(calls.empty());
}

// Only an empty URL counts as missing. A single space is not trimmed; it is handed to the refresh
// as it stands.
TEST_F(ModeListCommands, ABlankManifestUrlIsAskedAsItStands) {
    write_file(modes_file(), R"({"configVersion": 8, "manifestUrl": " ", "modes": []})");
    (void)refresh_manifest(deps());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].url, " ");
}

TEST_F(ModeListCommands, ARefreshedConfigurationIsAnsweredWithAPerfMark) {
    write_file(modes_file(), kLocal);
    sessions.stored = StoredSession{"Steve", "token"};
    // A signed-in refresh that succeeds with the parsed kCache, so the answer should be kCache's
    // canonical JSON.
    next = parse_launcher_config(kCache).value();
    auto& log = testing::CapturedLog::instance();
    log.clear();

    auto answer = refresh_manifest(deps());
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, json_of(kCache));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].url, "https://www.example.net/manifest.json");
    EXPECT_EQ(calls[0].local_display_name, "Local");
    EXPECT_EQ(calls[0].cache_path, cache_file());
    ASSERT_TRUE(calls[0].session.has_value());
    EXPECT_EQ(calls[0].session->profile_name, "Steve");
    // The renewal is bound to the counter read before the refresh.
    EXPECT_EQ(sessions.renewals, std::vector<std::uint64_t>{41});
    // Exactly one perf mark for a remote refresh, and it counts the two modes of kCache.
    auto marks = log.lines_with("mark=manifest.refreshed_remote");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_THAT(marks[0], HasSubstr(" items=2 "));
    EXPECT_TRUE(user_lines.empty());
}

// With no stored session, the refresh receives nullopt and renew is never called, so no renewal is
// recorded.
TEST_F(ModeListCommands, NotSignedInTheRefreshGetsNoSession) {
    write_file(modes_file(), kLocal);
    (void)refresh_manifest(deps());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].session.has_value());
    EXPECT_TRUE(sessions.renewals.empty());
}

// One failure scenario. An empty `cache` means no cache file is written; answers_cache says
// whether a usable cache answer is expected instead of the error.
struct FallbackCase {
    const char* name;
    Kind kind;
    std::optional<std::string> cache;  // none: no cache file
    bool answers_cache;
};

class RefreshFallback : public ModeListCommands,
                        public ::testing::WithParamInterface<FallbackCase> {};

// Only a Refused failure logs a [SECURITY] WARN line and sends the user warning. Every other kind
// logs one [MANIFEST] INFO line and sends nothing to the user. In no case is the perf mark
// written.
TEST_P(RefreshFallback, LogsThenAnswersTheCompletedCacheOrTheError) {
    const FallbackCase& c = GetParam();
    write_file(modes_file(), kLocal);
    if (c.cache) {
        write_file(cache_file(), *c.cache);
    }
    next = fail(ManifestError{c.kind, "Manifest unavailable (HTTP 503 Service Unavailable)"});
    auto& log = testing::CapturedLog::instance();
    log.clear();

    auto answer = refresh_manifest(deps());

    const bool refused = c.kind == Kind::Refused;
    const auto warn = log.lines_with(
        "WARN kelvaran_launcher::commands: [SECURITY] Remote manifest refused: Manifest "
        "unavailable "
        "(HTTP 503 Service Unavailable) \xE2\x80\x94 keeping the cached copy");
    const auto info = log.lines_with(
        "INFO kelvaran_launcher::commands: [MANIFEST] Remote manifest unreachable: Manifest "
        "unavailable (HTTP 503 Service Unavailable) \xE2\x80\x94 using the cached copy");
    EXPECT_EQ(warn.size(), refused ? 1u : 0u);
    EXPECT_EQ(info.size(), refused ? 0u : 1u);
    if (refused) {
        EXPECT_THAT(user_lines, ::testing::ElementsAre(std::pair<std::string, std::string>(
                                    "warn", std::string(kManifestRefusedUserWarning))));
    } else {
        EXPECT_TRUE(user_lines.empty());
    }
    EXPECT_TRUE(log.lines_with("mark=manifest.refreshed_remote").empty());

    // The answer is the cache completed from kLocal. Mode a gains "1.20.1" and 40 players. Mode b
    // has no local counterpart, so it keeps no minecraftVersion.
    if (c.answers_cache) {
        ASSERT_TRUE(answer.ok()) << answer.error();
        auto answered = parse_launcher_config(*answer);
        ASSERT_TRUE(answered.ok()) << answered.error();
        EXPECT_EQ(answered->display_name, "Cached");
        ASSERT_EQ(answered->modes.size(), 2u);
        EXPECT_EQ(answered->modes[0].label, "Cached A");
        EXPECT_EQ(answered->modes[0].minecraft_version, "1.20.1");
        EXPECT_EQ(answered->modes[0].max_players, 40u);
        EXPECT_FALSE(answered->modes[1].minecraft_version.has_value());
    } else {
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), "Manifest unavailable (HTTP 503 Service Unavailable)");
    }
    // A fallback reads the cache file but never rewrites it.
    if (c.cache) {
        EXPECT_EQ(read_file(cache_file()), *c.cache);
    }
}

// A cache whose modes list is empty, or whose mode lacks a label, is not usable, so those rows
// answer the error. SessionRefused and NotFound take the same fallback as Unreachable.
INSTANTIATE_TEST_SUITE_P(
    Failures, RefreshFallback,
    ::testing::Values(FallbackCase{"UnreachableWithCache", Kind::Unreachable, kCache, true},
                      FallbackCase{"UnreachableWithoutCache", Kind::Unreachable, std::nullopt,
                                   false},
                      FallbackCase{"SessionRefusedWithCache", Kind::SessionRefused, kCache, true},
                      FallbackCase{"NotFoundWithEmptyCache", Kind::NotFound,
                                   std::string(R"({"modes": []})"), false},
                      FallbackCase{"UnreachableWithBrokenCache", Kind::Unreachable,
                                   std::string(R"({"modes": [{"id": "a"}]})"), false},
                      FallbackCase{"RefusedWithCache", Kind::Refused, kCache, true},
                      FallbackCase{"RefusedWithoutCache", Kind::Refused, std::nullopt, false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// When the runner yields no result, its own text is the answer, even though a usable cache is on
// disk.
TEST_F(ModeListCommands, BlockingWorkWithoutAResultRefusesWithTheRuntimesText) {
    write_file(modes_file(), kLocal);
    write_file(cache_file(), kCache);
    runtime_failure = "blocking task panicked";
    auto answer = refresh_manifest(deps());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "blocking task panicked");
}

}  // namespace
}  // namespace kelvaran
