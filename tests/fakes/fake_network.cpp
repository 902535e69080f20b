/*
 * Builds a small network on loopback: host names and modes come from the options or fall back to
 * the deployment's hosts and demo_modes(), a test CA issues one certificate per host, and the
 * account server and website start with one shared AccountDirectory before the website is given
 * its public and personal manifests. The same state then becomes the test-network file, which maps
 * each host's port 443 to the loopback port its server really listens on, and a launcher
 * configuration written as modes.json. Files are written to a ".partial" sibling first and
 * renamed, so the final name appears only after the whole text was flushed.
 */
#include "fakes/fake_network.hpp"

#include <fstream>
#include <stdexcept>

#include "kelvaran_deployment.hpp"

namespace kelvaran::testing {
namespace {

// Every mode gets game version 1.21.1, the tag "test", 50 players and a server on the shared play
// host at the given port; a null loader leaves the mode without any loader.
ModeConfig mode(std::string id, std::string label, std::string description, const char* loader,
                const char* loader_version, std::uint16_t port) {
    ModeConfig mode;
    mode.id = std::move(id);
    mode.label = std::move(label);
    mode.description = std::move(description);
    mode.minecraft_version = "1.21.1";
    if (loader != nullptr) {
        mode.loader = LoaderConfig{loader, loader_version};
    }
    // mode.label was moved into just above, so this line has to come after it to give the server
    // the mode's label.
    mode.server = ServerConfig{"play.kelvaran.invalid", port, mode.label, std::nullopt};
    mode.tags = {"test"};
    mode.max_players = 50;
    return mode;
}

FakeServer::TlsFiles tls_files(const TlsIdentity& identity) {
    return {identity.cert_file.string(), identity.key_file.string()};
}

// The parent folders are created first, so a fresh data home works; a failed open also makes the
// flush fail, and that throws with the ".partial" path.
void write_text(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    const auto partial = file.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + partial);
        }
    }
    std::filesystem::rename(partial, file);
}

}  // namespace

// Ports follow the list order: survival 25565, skyblock 25566, adventure 25567; only survival has
// no loader.
std::vector<ModeConfig> demo_modes() {
    return {mode("survival", "Survival", "The classic game, on the network's own world.", nullptr,
                 nullptr, 25565),
            mode("skyblock", "Skyblock", "An island in the sky, with Fabric.", "fabric", "0.16.5",
                 25566),
            mode("adventure", "Adventure", "Quests and dungeons, with Forge.", "forge", "52.0.16",
                 25567)};
}

// The launcher config writer is reused so each "servers" entry has exactly the mode form of
// modes.json; ordered_json keeps that key order, and every other field of the holder is dropped.
std::string manifest_document(const std::vector<ModeConfig>& modes,
                              const std::string& manifest_version, const std::string& updated_at) {
    LauncherConfig holder;
    holder.modes = modes;
    const auto written =
        nlohmann::ordered_json::parse(write_launcher_config(holder, strict_json::Style::compact));
    nlohmann::ordered_json document;
    document["manifestVersion"] = manifest_version;
    document["updatedAt"] = updated_at;
    document["environment"] = "production";
    document["servers"] = written.at("modes");
    return document.dump(2) + "\n";
}

// Empty host or mode options fall back to defaults here; the body relies on ca_, manifest_key_ and
// accounts_ already being set, which holds because they are declared before account_server_ and
// website_.
FakeNetwork::FakeNetwork(const std::filesystem::path& folder, FakeNetworkOptions options)
    : account_host_(options.account_host.empty() ? std::string(deployment::kAccountServerHost)
                                                 : options.account_host),
      website_host_(options.website_host.empty() ? std::string(deployment::kWebsiteHost)
                                                 : options.website_host),
      modes_(options.modes.empty() ? demo_modes() : options.modes),
      ca_(std::make_unique<TestCertificateAuthority>(folder)),
      manifest_key_(std::make_shared<P256TestKey>()),
      accounts_(std::make_shared<AccountDirectory>(options.accounts)) {
    // Each server gets a certificate issued for its own host name, and both get accounts_, so a
    // token opened through one is known to the other.
    account_server_ =
        std::make_unique<FakeAccountServer>(tls_files(ca_->issue({account_host_})), accounts_);
    website_ = std::make_unique<FakeWebsite>(tls_files(ca_->issue({website_host_})), accounts_,
                                             manifest_key_);
    website_->set_public_manifest(manifest_document(modes_, "1", "2026-01-01T00:00:00Z"));
    // Each personal manifest is stored under its player's username, built the same way as the
    // public one.
    for (const auto& [username, modes] : options.personal_modes) {
        website_->set_personal_manifest(username,
                                        manifest_document(modes, "1", "2026-01-01T00:00:00Z"));
    }
}

std::string FakeNetwork::account_url(const std::string& path) const {
    return "https://" + account_host_ + path;
}

std::string FakeNetwork::website_url(const std::string& path) const {
    return "https://" + website_host_ + path;
}

nlohmann::json FakeNetwork::test_network_file() const {
    const auto target = [](const FakeService& service) {
        return "127.0.0.1:" + std::to_string(service.server().port());
    };
    return {{"hosts",
             {{account_host_ + ":" + std::to_string(kHttpsPort), target(*account_server_)},
              {website_host_ + ":" + std::to_string(kHttpsPort), target(*website_)}}},
            {"caFile", std::filesystem::absolute(ca_file()).string()},
            {"manifestPublicKeyPem", manifest_key_->public_key_pem()}};
}

void FakeNetwork::write_test_network_file(const std::filesystem::path& file) const {
    write_text(file, test_network_file().dump(2) + "\n");
}

// The auth server is the account host on port 443 with path /login; the manifest, register and
// reset-password addresses all sit on the website host.
LauncherConfig FakeNetwork::launcher_config() const {
    LauncherConfig config;
    config.config_version = 8;
    config.display_name = "Kelvaran (test network)";
    config.minecraft_version = "1.21.1";
    config.auth_server = ServerConfig{account_host_, kHttpsPort, "Kelvaran accounts", "/login"};
    config.modes = modes_;
    config.manifest_url = manifest_url();
    config.register_url = website_url("/register");
    config.reset_password_url = website_url("/forgot-password");
    return config;
}

// For data home /tmp/h the file is /tmp/h/.Kelvaran/config/modes.json; it is written indented,
// unlike the compact form used for manifests.
std::filesystem::path FakeNetwork::write_modes_json(const std::filesystem::path& data_home) const {
    const auto file = data_home / ".Kelvaran" / "config" / "modes.json";
    write_text(file, write_launcher_config(launcher_config(), strict_json::Style::indented));
    return file;
}

}  // namespace kelvaran::testing
