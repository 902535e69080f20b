// A whole small Kelvaran network on loopback: the account server and the website (TLS with
// certificates of a test CA for the network's own host names), test accounts, and a public
// manifest listing a few modes, signed with a test key. It writes the test-network file that sends
// the launcher there and the modes.json whose addresses name its hosts. kelvaran-fakenet serves
// one; tests start their own.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_accounts.hpp"
#include "fakes/fake_website.hpp"
#include "fakes/signing.hpp"
#include "fakes/tls.hpp"
#include "models/launcher_config.hpp"
#include "models/mode.hpp"

namespace kelvaran::testing {

struct FakeNetworkOptions {
    std::string account_host;  // empty: the deployment's account server host
    std::string website_host;  // empty: the deployment's website host
    std::vector<TestAccount> accounts = demo_accounts();
    std::vector<ModeConfig> modes;  // empty: demo_modes()
    // Players with a personal manifest, and the modes it lists.
    std::map<std::string, std::vector<ModeConfig>> personal_modes;
};

// Three modes (vanilla, Fabric, Forge) with a game server each.
std::vector<ModeConfig> demo_modes();
// A manifest document ("production") listing the modes, as the website would publish it.
std::string manifest_document(const std::vector<ModeConfig>& modes,
                              const std::string& manifest_version, const std::string& updated_at);

class FakeNetwork {
  public:
    static constexpr std::uint16_t kHttpsPort = 443;

    // Keeps its CA and host certificates in `folder`.
    explicit FakeNetwork(const std::filesystem::path& folder, FakeNetworkOptions options = {});

    FakeAccountServer& account_server() { return *account_server_; }
    FakeWebsite& website() { return *website_; }
    AccountDirectory& accounts() { return *accounts_; }
    const P256TestKey& manifest_key() const { return *manifest_key_; }
    const std::filesystem::path& ca_file() const { return ca_->ca_file(); }
    const std::string& account_host() const { return account_host_; }
    const std::string& website_host() const { return website_host_; }
    const std::vector<ModeConfig>& modes() const { return modes_; }

    // https://<host>/<path> on the network's own names (reachable through the mappings).
    std::string account_url(const std::string& path) const;
    std::string website_url(const std::string& path) const;
    std::string manifest_url() const { return website_url(kPublicManifestPath); }

    // {"hosts": {...}, "caFile": ..., "manifestPublicKeyPem": ...}
    nlohmann::json test_network_file() const;
    void write_test_network_file(const std::filesystem::path& file) const;
    // configVersion 8, authServer and manifestUrl on the network's hosts, the network's modes.
    LauncherConfig launcher_config() const;
    // Writes <data_home>/.Kelvaran/config/modes.json and answers its path.
    std::filesystem::path write_modes_json(const std::filesystem::path& data_home) const;

  private:
    std::string account_host_;
    std::string website_host_;
    std::vector<ModeConfig> modes_;
    std::unique_ptr<TestCertificateAuthority> ca_;
    std::shared_ptr<const P256TestKey> manifest_key_;
    std::shared_ptr<AccountDirectory> accounts_;
    std::unique_ptr<FakeAccountServer> account_server_;
    std::unique_ptr<FakeWebsite> website_;
};

}  // namespace kelvaran::testing
