// The network object: the one place every HTTP call and every check of public addresses goes
// through, and the one place every trust decision takes its keys from. It holds the name
// resolver, the host:port mappings that send a name to a loopback server, an optional extra
// trusted CA file used next to the system store, and the two public keys: the manifest-signing
// key (PEM) and the update key (Base64 of a minisign public-key text).
//
// The process has one current network, by default the system resolver with the system store, no
// mappings and the keys built into the program. Tests (and a test-network loader) build another
// with Network::create and install it; clients built afterwards use it, clients built before keep
// the one they were built with.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ip_address.hpp"
#include "platform/resolver.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// Requests for `host`:`port` connect to `target`:`target_port` instead (TLS and the Host header
// still name `host`). The target must be a loopback address.
struct HostMapping {
    std::string host;
    std::uint16_t port = 0;
    platform::IpAddress target;
    std::uint16_t target_port = 0;
};

struct NetworkSettings {
    std::shared_ptr<platform::Resolver> resolver;  // null: the system resolver
    std::vector<HostMapping> mappings;
    std::filesystem::path extra_ca_file;                 // empty: the system store alone
    std::optional<std::string> manifest_public_key_pem;  // none: the built-in key
    std::optional<std::string> update_public_key;        // none: the built-in key
};

// The keys built into the program (deployment settings).
std::string_view builtin_manifest_public_key_pem();
std::string_view builtin_update_public_key();

class Network {
  public:
    // How long one name resolution of an address check may take.
    static constexpr std::chrono::seconds kResolveTimeout{10};

    // Checks the settings (mapping targets on loopback, the CA file readable PEM with at least one
    // certificate); an error text otherwise.
    static Result<std::shared_ptr<const Network>> create(NetworkSettings settings);

    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    platform::Resolver& resolver() const { return *resolver_; }
    const std::vector<HostMapping>& mappings() const { return mappings_; }
    bool has_extra_ca() const;
    // The keys that verify the signed manifest and the updates; the built-in ones unless the
    // settings replaced them. Users parse them (and report an unusable key) themselves.
    const std::string& manifest_public_key_pem() const { return manifest_public_key_pem_; }
    const std::string& update_public_key() const { return update_public_key_; }

    // For the HTTP client: applies the mappings and the extra CA to a libcurl easy handle
    // (a CURL*). The network must outlive the transfer.
    Status apply_to(void* easy_handle) const;

    struct Trust;  // defined where the network is built

  private:
    Network() = default;

    std::shared_ptr<platform::Resolver> resolver_;
    std::vector<HostMapping> mappings_;
    std::unique_ptr<Trust> trust_;
    std::string manifest_public_key_pem_;
    std::string update_public_key_;
};

// The process-wide network (never null).
std::shared_ptr<const Network> current_network();

// Makes `network` the process-wide one (null: back to the system default) and answers the
// previous one.
std::shared_ptr<const Network> install_network(std::shared_ptr<const Network> network);

}  // namespace kelvaran
