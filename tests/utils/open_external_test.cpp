#include "utils/open_external.hpp"

#include <gtest/gtest.h>

namespace kelvaran {
namespace {

TEST(OpenExternal, OpensOnlyHttpsAndLocalHttp) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/path?q=1", true},
        {"https://10.0.0.1:8443/", true},
        {"HTTPS://Example.com/", true},
        {"http://localhost:5173/callback?code=x", true},
        {"http://LOCALHOST/", true},
        {"http://127.0.0.1:8080/a", true},
        {"http://127.0.0.2/", false},
        {"http://[::1]/", false},
        {"http://localhost.example.com/", false},
        {"http://example.com/", false},
        {"file:///etc/passwd", false},
        {"mailto:someone@example.com", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"example.com", false},
        {"", false},
        {"https://exa mple.com/", false},
    };
    for (const Case& c : cases) {
        platform::RecordingOpener opener;
        auto answer = open_external(opener, c.url);
        ASSERT_TRUE(answer) << c.url;
        EXPECT_EQ(*answer, c.opened) << c.url;
        // The text is handed over as the page sent it, or nothing is opened at all.
        EXPECT_EQ(opener.opened(),
                  c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{})
            << c.url;
    }
}

// An error comes back only when an allowed URL fails in the opener, and the opener's message
// passes through unchanged.
TEST(OpenExternal, ReportsTheSystemsFailureForAnAllowedUrl) {
    platform::RecordingOpener opener;
    opener.fail_with("no handler for https");
    auto answer = open_external(opener, "https://example.com/");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "no handler for https");

    // A refused URL never reaches the failing handler.
    auto refused = open_external(opener, "file:///etc/passwd");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
}

}  // namespace
}  // namespace kelvaran
