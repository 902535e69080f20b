/*
 * Checks that url_origin keeps the text up to the first slash after "://" unchanged, and returns
 * empty when no "://" follows the scheme.
 */
#include "utils/url_origin.hpp"

#include <gtest/gtest.h>

namespace kelvaran {
namespace {

TEST(UrlOrigin, TakesTheTextUpToThePathWithoutParsing) {
    struct Case {
        const char* url;
        const char* origin;
    };
    // Queries, fragments and user info stay in the result because only a slash ends the origin,
    // and letter case is kept as written.
    const Case cases[] = {
        {"https://example.com:8443/api/me", "https://example.com:8443"},
        {"https://example.com/", "https://example.com"},
        {"https://example.com", "https://example.com"},
        {"https://user:pw@example.com:1/x", "https://user:pw@example.com:1"},
        {"https://example.com?q=1#f", "https://example.com?q=1#f"},
        {"HTTP://Example.COM/x", "HTTP://Example.COM"},
        {"custom://host/a/b", "custom://host"},
        {"https:///path", "https://"},
        {"example.com/path", ""},
        {"mailto:someone@example.com", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(url_origin(c.url), c.origin) << c.url;
    }
}

}  // namespace
}  // namespace kelvaran
