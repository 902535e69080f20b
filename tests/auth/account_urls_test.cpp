/*
 * Tests get_account_urls. It checks the links derived from modes.json: register, reset-password
 * and skin base come from the manifest URL's origin, and explicit members win even when empty. It
 * also checks the skinGender answer. When signed in, the gender is refreshed from the fake
 * website's /api/me and written back only when it changed and the file still holds the same
 * sign-in. profile_says scripts the next /api/me answer, and write_compact_auth writes auth.json
 * in a form the launcher never produces, so any rewrite shows up as a byte change.
 */
#include "auth/account_urls.hpp"

#include <gtest/gtest.h>

#include "account_test_support.hpp"

namespace kelvaran::testing {
namespace {

using nlohmann::json;

class AccountUrls : public AccountHome {
  protected:
    // On failure the error is recorded and a null JSON is returned, so later field comparisons
    // fail too.
    json urls() {
        auto answer = get_account_urls(runtime);
        EXPECT_TRUE(answer.ok()) << answer.error();
        return answer.ok() ? *answer : json();
    }
    std::string origin() const { return website.server().base_url(); }
    void profile_says(const json& body, int status = 200) {
        website.answer_next("GET", "/api/me", {ScriptedAnswer::json(status, body)});
    }
    // auth.json in a compact form that no rewrite of the launcher produces.
    void write_compact_auth(const json& content) { write_file(auth_file(), content.dump()); }
};

TEST_F(AccountUrls, LinksFromTheConfiguration) {
    struct Case {
        const char* what;
        std::string modes_members;
        json expected;
    };
    const json none = nullptr;
    const std::string site = "https://www.kelvaran.test";
    // Derived links are origin plus "/register", "/forgot-password" and "/api/skins", with the
    // manifest's path and query dropped. A manifest without a scheme derives nothing.
    const std::vector<Case> cases = {
        {"nothing configured",
         "",
         {{"registerUrl", none}, {"resetPasswordUrl", none}, {"skinBaseUrl", none}}},
        {"a manifest with path and query",
         R"("manifestUrl": "https://www.kelvaran.test/api/manifest.json?v=2", )",
         {{"registerUrl", site + "/register"},
          {"resetPasswordUrl", site + "/forgot-password"},
          {"skinBaseUrl", site + "/api/skins"}}},
        {"configured links win, even empty",
         R"("manifestUrl": "https://www.kelvaran.test/m.json", "registerUrl": "",
            "resetPasswordUrl": "https://help.test/reset", )",
         {{"registerUrl", ""},
          {"resetPasswordUrl", "https://help.test/reset"},
          {"skinBaseUrl", site + "/api/skins"}}},
        {"a manifest without a scheme",
         R"("manifestUrl": "www.kelvaran.test/m.json", )",
         {{"registerUrl", none}, {"resetPasswordUrl", none}, {"skinBaseUrl", none}}},
        {"links without a website",
         R"("registerUrl": "https://r.test", )",
         {{"registerUrl", "https://r.test"}, {"resetPasswordUrl", none}, {"skinBaseUrl", none}}},
    };
    // No token is stored, so the gender comes from the file as written and no request may reach
    // the website, as checked at the end.
    write_compact_auth({{"profileName", "Nobody"}, {"skinGender", "male"}});
    for (const auto& c : cases) {
        write_modes(c.modes_members);
        json expected = c.expected;
        expected["skinGender"] = "male";
        EXPECT_EQ(urls(), expected) << c.what;
    }
    EXPECT_TRUE(website.server().requests().empty());
}

TEST_F(AccountUrls, RefreshedGenderIsAnsweredAndStored) {
    sign_in("Alice");
    ASSERT_TRUE(update_auth_json_field("skinGender", "male").ok());
    // reauthRequired is set so the test can show that the refresh changes only skinGender and
    // keeps every other stored field.
    ASSERT_TRUE(update_auth_json_field("reauthRequired", true).ok());
    json before = auth_content();
    profile_says({{"user", {{"skinGender", "female"}}}});
    EXPECT_EQ(urls()["skinGender"], "female");
    before["skinGender"] = "female";
    EXPECT_EQ(auth_content(), before);
    // write_config points manifestUrl at the fake website, so the skin base is that website's
    // origin.
    EXPECT_EQ(urls()["skinBaseUrl"], origin() + "/api/skins");
    // The profile request authenticates with Alice's stored keyring token as a bearer token.
    EXPECT_EQ(website.server().requests_to("/api/me").at(0).header("Authorization"),
              "Bearer " + *entry(KEYRING_SERVICE, "Alice"));
}

TEST_F(AccountUrls, WhenTheFileIsLeftAlone) {
    struct Case {
        const char* what;
        std::optional<ScriptedAnswer> profile;  // none: the website's own answer ("male")
        json stored_gender;
        json answered;
    };
    // A 401 keeps the stored value. A non-string gender yields null, matching the null stored for
    // that case. A missing user object and a non-JSON body also fall back to the stored "male".
    // None of these rewrite the file.
    const std::vector<Case> cases = {
        {"same gender", std::nullopt, "male", "male"},
        {"a refusal", ScriptedAnswer::json(401, {{"ok", false}, {"user", {{"x", 1}}}}), "female",
         "female"},
        {"gender not a string", ScriptedAnswer::json(200, {{"user", {{"skinGender", 1}}}}), nullptr,
         nullptr},
        {"no user object", ScriptedAnswer::json(200, {{"skinGender", "female"}}), "male", "male"},
        {"not JSON", ScriptedAnswer::text(200, "female"), "male", "male"},
    };
    sign_in("Alice");
    for (const auto& c : cases) {
        write_compact_auth({{"kind", "kelvaran"},
                            {"profileName", "Alice"},
                            {"profileId", "id"},
                            {"skinGender", c.stored_gender}});
        // A byte comparison works because any save would replace the compact form with the
        // launcher's own layout.
        const std::string before = read_file(auth_file());
        if (c.profile) {
            website.answer_next("GET", "/api/me", {*c.profile});
        }
        EXPECT_EQ(urls()["skinGender"], c.answered) << c.what;
        EXPECT_EQ(read_file(auth_file()), before) << c.what;
    }
    // Even the 401 case triggers no token renewal here.
    EXPECT_EQ(requests_to("/refresh"), 0u);
}

TEST_F(AccountUrls, EmptyGenderIsAGender) {
    sign_in("Alice");
    ASSERT_TRUE(update_auth_json_field("skinGender", nullptr).ok());
    // An empty string replaces the stored null, so "" counts as a real gender and not as absent.
    profile_says({{"user", {{"skinGender", ""}}}});
    EXPECT_EQ(urls()["skinGender"], "");
    EXPECT_EQ(auth_content()["skinGender"], "");
}

TEST_F(AccountUrls, NotSignedInAsksNothing) {
    write_compact_auth({{"profileName", "Alice"}, {"skinGender", "female"}});
    EXPECT_EQ(urls()["skinGender"], "female");
    // A placeholder token still makes no profile request, so the stored gender is answered both
    // times.
    ASSERT_TRUE(store_session_token(context, "Alice", "server:abc").ok());
    EXPECT_EQ(urls()["skinGender"], "female");
    EXPECT_TRUE(website.server().requests().empty());
}

// A sign-out or another sign-in while the profile request runs wins over the refreshed gender.
TEST_F(AccountUrls, ChangesMadeMeanwhileAreKept) {
    sign_in("Alice");
    // The handler deletes auth.json while the request is in flight. The fresh gender is still
    // answered, but the file is not recreated.
    website.server().on("GET", "/api/me", [&](const RecordedRequest&) {
        fs::remove(auth_file());
        return ScriptedAnswer::json(200, {{"user", {{"skinGender", "female"}}}});
    });
    EXPECT_EQ(urls()["skinGender"], "female");
    EXPECT_FALSE(fs::exists(auth_file()));

    sign_in("Alice");
    website.server().on("GET", "/api/me", [&](const RecordedRequest&) {
        // A different account signs in mid-request. Its name and gender survive, and the refreshed
        // "female" is only answered.
        EXPECT_TRUE(save_auth_json("bob2fa", "id-b", std::string("male"), false).ok());
        return ScriptedAnswer::json(200, {{"user", {{"skinGender", "female"}}}});
    });
    EXPECT_EQ(urls()["skinGender"], "female");
    EXPECT_EQ(auth_content()["profileName"], "bob2fa");
    EXPECT_EQ(auth_content()["skinGender"], "male");
}

TEST_F(AccountUrls, UnreadableFilesReject) {
    write_file(auth_file(), "{");
    EXPECT_FALSE(get_account_urls(runtime).ok());
    fs::remove(auth_file());
    // Replacing modes.json with a directory makes it unreadable, which also rejects.
    fs::remove(modes_file());
    fs::create_directories(modes_file());
    EXPECT_FALSE(get_account_urls(runtime).ok());
}

}  // namespace
}  // namespace kelvaran::testing
