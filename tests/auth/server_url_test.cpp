/*
 * Checks how a server record and a request path become a URL, and how the auth server configured
 * in modes.json is turned into one. The table test calls build_server_url directly. The fixture
 * tests write a modes file and call auth_server_url, which returns either the URL or a fixed error
 * code.
 */
#include <gtest/gtest.h>

#include "auth/server_url.hpp"
#include "config/config_test_support.hpp"
#include "support/test_dirs.hpp"

namespace kelvaran::testing {
namespace {

struct UrlCase {
    std::string host;
    std::uint16_t port;
    std::string path;
    std::string expected;
};

TEST(BuildServerUrl, SchemePortAndPath) {
    const std::vector<UrlCase> cases = {
        {"localhost", 8080, "/login", "http://localhost:8080/login"},
        {"127.0.0.1", 80, "refresh", "http://127.0.0.1:80/refresh"},
        {"accounts.example.net", 443, "/logout", "https://accounts.example.net:443/logout"},
        {"accounts.example.net", 443, "", "https://accounts.example.net:443/"},
        {"LOCALHOST", 8080, "/", "https://LOCALHOST:8080/"},
        {"127.0.0.2", 8080, "/x", "https://127.0.0.2:8080/x"},
        {"localhost", 443, "/login/totp", "http://localhost:443/login/totp"},
    };
    for (const auto& c : cases) {
        // The last field never shows up in the expected URLs, so the path comes only from the
        // argument.
        ServerConfig server{c.host, c.port, std::string("name"), std::string("/ignored")};
        EXPECT_EQ(build_server_url(server, c.path), c.expected) << c.host << " " << c.path;
    }
}

class AuthServerUrl : public TempHome {
  protected:
    // The fragment must end with a comma and a space because it is spliced in before the modes
    // key. An empty fragment leaves a file with no authServer at all.
    void write_modes(const std::string& auth_server) {
        fs::create_directories(config_dir());
        write_file(modes_file(), R"({"configVersion": 8, )" + auth_server + R"("modes": []})");
    }
};

TEST_F(AuthServerUrl, ReadsTheConfiguredServer) {
    write_modes(R"("authServer": {"host": "localhost", "port": 9000}, )");
    auto url = auth_server_url("/refresh");
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(*url, "http://localhost:9000/refresh");
}

TEST_F(AuthServerUrl, NoAuthServerIsRefused) {
    write_modes("");
    auto url = auth_server_url("/refresh");
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error(), "NO_AUTH_SERVER");
}

}  // namespace
}  // namespace kelvaran::testing
