// Applying the signed manifest: the merge, the exact stored copies, the owner file, a refusal
// that touches nothing, and concurrent applies that never mix two manifests.
#include "config/manifest_apply.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/manifest_files.hpp"
#include "config/manifest_floors.hpp"
#include "manifest_test_support.hpp"

namespace kelvaran {
namespace {

using testing::read_file;
using testing::ScriptedAnswer;
using ::testing::StartsWith;
using testing::write_file;
using Kind = ManifestErrorKind;
namespace fs = std::filesystem;

constexpr const char* kPath = "/manifest.json";

// Every regular file below the folder with its content.
std::map<fs::path, std::string> snapshot(const fs::path& folder) {
    // Keyed by full path in an ordered map, so two snapshots compare equal only when the same
    // files hold the same bytes. Directories are skipped, so a folder standing where a file
    // belongs never shows up.
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path()] = read_file(entry.path());
        }
    }
    return files;
}

class ManifestApply : public testing::SignedManifestTest {
  protected:
    // recursive_directory_iterator throws on a missing folder. Creating config_dir here lets
    // snapshot() run before any apply has written a file.
    ManifestApply() { fs::create_directories(config_dir()); }

    // In the local configuration, mode "a" carries values the remote side may omit (memory, the
    // disabled flag, a mod), and mode "c" exists only locally.
    LauncherConfig local() const {
        return parse_launcher_config(
                   R"({"configVersion": 8, "manifestUrl": "https://x.example/m.json",
            "modes": [
              {"id": "a", "label": "Local A", "maxMemoryMb": 6144, "disabled": true,
               "mods": [{"name": "local.jar", "url": "https://cdn.example.net/l.jar"}]},
              {"id": "c", "label": "Only local"}]})")
            .value();
    }
    // An empty session gives a public apply and a given session a personal one. The key, server
    // URL, local config, cache path and recording sleeper are the same on every call.
    Result<LauncherConfig, ManifestError> apply(std::optional<StoredSession> session = {},
                                                const std::string& path = kPath) {
        return apply_signed_manifest(verifying_key(), url(path), session, local(), cache_file(),
                                     sleeper);
    }
    fs::path verified_file() const { return config_dir() / "manifest_verified.json"; }
    fs::path signature_file() const { return config_dir() / "manifest_verified.json.sig"; }
    fs::path owner_file() const { return config_dir() / "manifest_owner.txt"; }
    fs::path floor_file() const { return config_dir() / "manifest_floor.json"; }
};

TEST_F(ManifestApply, StoresTheExactBytesTheMergeAndTheFloor) {
    // CRLF line ends and odd spacing: stored as served, never re-serialised.
    const std::string document =
        "{\"manifestVersion\": \"3\",\r\n \"environment\": \"production\",\r\n"
        "  \"servers\": [{\"id\": \"a\", \"label\": \"Remote A\", \"disabled\": false, "
        "\"mods\": []},\r\n {\"id\": \"b\", \"label\": \"Remote B\"}]}\r\n";
    // The signature covers these exact bytes, CR LF included, so the stored pair only verifies if
    // the copy is kept unchanged.
    const std::string signature = key.sign(document);
    serve(kPath, document, signature);

    auto merged = apply();
    ASSERT_TRUE(merged.ok()) << merged.error().message;
    EXPECT_EQ(merged->display_name, "Kelvaran");
    EXPECT_EQ(merged->manifest_url, "https://x.example/m.json");
    // The local-only mode "c" is dropped: only the two remote modes remain, in their remote order.
    ASSERT_EQ(merged->modes.size(), 2u);
    const ModeConfig& a = merged->modes[0];
    EXPECT_EQ(a.label, "Remote A");
    EXPECT_EQ(a.max_memory_mb, 6144u) << "absent remotely: taken from the local twin";
    EXPECT_EQ(a.disabled, false) << "given remotely: kept";
    ASSERT_EQ(a.mods.size(), 1u) << "an empty remote list takes the local one";
    EXPECT_EQ(a.mods[0].name, "local.jar");
    EXPECT_EQ(merged->modes[1].label, "Remote B");

    EXPECT_EQ(read_file(verified_file()), document);
    EXPECT_EQ(read_file(signature_file()), signature);
    // The cache holds the merged result written in indented form, not the served document.
    EXPECT_EQ(read_file(cache_file()),
              write_launcher_config(*merged, strict_json::Style::indented));
    EXPECT_EQ(read_manifest_floors(floor_file()).manifest_version, "3");
    // No session was given, so no owner file is written. That leaves the verified copy, its
    // signature, the cache and the floor, the four files counted below.
    EXPECT_FALSE(fs::exists(owner_file()));
    // No temporary file is left behind.
    EXPECT_EQ(snapshot(config_dir()).size(), 4u);
}

TEST_F(ManifestApply, AManifestWithoutModesIsCachedAndItsFloorRecorded) {
    serve_signed(kPath, testing::manifest_doc("8", "t", "[]"));
    auto merged = apply();
    ASSERT_TRUE(merged.ok()) << merged.error().message;
    // An empty remote list yields no modes at all, even though the local config has two.
    EXPECT_TRUE(merged->modes.empty());
    EXPECT_THAT(read_file(cache_file()), ::testing::HasSubstr("\"modes\": [],"));
    EXPECT_EQ(read_manifest_floors(floor_file()).manifest_version, "8");
}

TEST_F(ManifestApply, ARefusedOrUnreachableManifestChangesNoFile) {
    write_file(cache_file(), "old cache");
    write_file(verified_file(), "old copy");
    write_file(signature_file(), "old signature");
    write_file(owner_file(), "Alex");
    write_file(floor_file(), R"({"manifestVersion": "5", "updatedAt": null})");
    // Every file an apply writes is seeded first, with a floor of version 5, so the comparison in
    // the loop catches any write, rename or removal.
    const auto before = snapshot(config_dir());

    struct Case {
        const char* name;
        std::function<void()> serve;
        Kind kind;
    };
    // Version 4 sits below the stored floor of 5, so it is refused even though it is correctly
    // signed. The bad-signature case serves version 6 with the signature of this older document.
    const std::string older = testing::manifest_doc("4");
    const Case cases[] = {
        {"older than the floor", [&] { serve_signed(kPath, older); }, Kind::Refused},
        {"bad signature", [&] { serve(kPath, testing::manifest_doc("6"), key.sign(older)); },
         Kind::Refused},
        {"wrong environment",
         [&] { serve_signed(kPath, testing::manifest_doc("6", "t", "[]", "development")); },
         Kind::Refused},
        {"unreachable", [&] { server.on("GET", kPath, ScriptedAnswer::text(500, "")); },
         Kind::Unreachable},
    };
    for (const auto& c : cases) {
        c.serve();
        // A session is passed, so each refusal must also leave the recorded owner untouched.
        auto result = apply(StoredSession{"Steve", "tok"});
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().kind, c.kind) << c.name;
        EXPECT_EQ(snapshot(config_dir()), before) << c.name;
    }
}

TEST_F(ManifestApply, AnOwnerThatCannotBeRecordedStopsThePersonalApply) {
    write_file(cache_file(), "old cache");
    write_file(floor_file(), R"({"manifestVersion": "5", "updatedAt": null})");
    // A directory where the owner file belongs makes recording the owner fail. snapshot() skips
    // directories, so it is not counted as a file.
    fs::create_directories(owner_file());  // cannot be replaced by a file
    const auto before = snapshot(config_dir());
    serve_signed(kPath, testing::manifest_doc("6"));

    auto result = apply(StoredSession{"Steve", "tok"});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Unreachable);
    EXPECT_THAT(result.error().message, StartsWith("Personal manifest owner not recorded: "));
    // The failure comes before any write: the cache, the floor and every other file are still as
    // seeded.
    EXPECT_EQ(snapshot(config_dir()), before);

    // Without a session the owner is not needed; it only stays, as it cannot be removed.
    EXPECT_TRUE(apply().ok());
    // The public apply went through and raised the floor from 5 to 6.
    EXPECT_EQ(read_manifest_floors(floor_file()).manifest_version, "6");
}

TEST_F(ManifestApply, APublicApplyDropsTheOwnerOnlyOnceEveryCopyIsWritten) {
    serve_signed(kPath, testing::manifest_doc("1"));
    ASSERT_TRUE(apply(StoredSession{"Steve", "tok"}).ok());
    EXPECT_EQ(read_file(owner_file()), "Steve");

    // The cache cannot be written: the copies still count as Steve's.
    fs::remove(cache_file());
    // An empty directory in place of the cache makes the cache write fail.
    fs::create_directories(cache_file());
    auto merged = apply();
    ASSERT_TRUE(merged.ok()) << "the merged configuration is answered all the same";
    // With the cache unwritten, not every copy has been replaced, so the owner stays.
    EXPECT_EQ(read_file(owner_file()), "Steve");

    // fs::remove deletes the empty directory, so this apply can write every copy and only then
    // drops the owner.
    fs::remove(cache_file());
    ASSERT_TRUE(apply().ok());
    EXPECT_FALSE(fs::exists(owner_file()));
}

TEST_F(ManifestApply, ADocumentIsNeverLeftBesideAnotherManifestsSignature) {
    write_file(verified_file(), "old copy");
    // A directory blocks the signature write while an old verified copy exists. The expected
    // outcome is that the copy is deleted rather than kept beside another manifest's signature,
    // and that the apply still succeeds with the cache and floor written.
    fs::create_directories(signature_file());  // the new signature cannot be written
    serve_signed(kPath, testing::manifest_doc("1"));
    ASSERT_TRUE(apply().ok());
    EXPECT_FALSE(fs::exists(verified_file()));
    EXPECT_TRUE(fs::exists(cache_file()));
    EXPECT_EQ(read_manifest_floors(floor_file()).manifest_version, "1");
}

TEST_F(ManifestApply, ConcurrentAppliesKeepEachDocumentWithItsSignatureAndCache) {
    // Every ?v=N serves its own document (same version, its own label) and signature.
    std::map<std::string, std::string> documents;
    for (int i = 0; i < 6; ++i) {
        // Labels L0 to L5 differ while the version stays "1". No apply is refused by the floor
        // another one stored, and each document is recognisable by its label.
        const std::string label = "L" + std::to_string(i);
        documents[std::to_string(i)] =
            testing::manifest_doc("1", "t", R"([{"id": "a", "label": ")" + label + R"("}])");
    }
    std::map<std::string, std::string> signatures;
    for (const auto& [v, document] : documents) {
        signatures[v] = key.sign(document);
    }
    server.on("GET", kPath, [&](const testing::RecordedRequest& request) {
        // Document requests carry ?v=N. The handler expects signature requests to carry the same
        // value with ".sig" appended, for example v=3.sig.
        const std::string v = request.query.find("v")->second;
        if (v.ends_with(".sig")) {
            // Dropping the four characters of ".sig" turns "3.sig" into "3", the key of the
            // matching signature.
            return ScriptedAnswer::text(200, signatures.at(v.substr(0, v.size() - 4)));
        }
        return ScriptedAnswer::text(200, documents.at(v));
    });

    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        std::atomic<int> accepted{0};
        for (const auto& [v, document] : documents) {
            // v = v copies the key into the lambda, so each thread keeps its own value after the
            // loop moves on.
            threads.emplace_back([&, v = v] {
                if (apply({}, std::string(kPath) + "?v=" + v).ok()) {
                    ++accepted;
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        // All six are accepted because equal versions mean none is refused by the floor another
        // just stored.
        EXPECT_EQ(accepted, static_cast<int>(documents.size()));
        const std::string stored = read_file(verified_file());
        // Whichever apply finished last, the stored document must verify against the stored
        // signature, so both files come from one apply.
        EXPECT_TRUE(
            testing::p256_verifies(key.public_key_pem(), stored, read_file(signature_file())));
        const auto cached = parse_launcher_config(read_file(cache_file()));
        ASSERT_TRUE(cached.ok());
        ASSERT_EQ(cached->modes.size(), 1u);
        // The cache's only label must appear in the stored document. Since every label is unique,
        // the cache and the verified copy come from the same manifest.
        EXPECT_THAT(stored, ::testing::HasSubstr("\"" + cached->modes[0].label + "\""));
    }
}

}  // namespace
}  // namespace kelvaran
