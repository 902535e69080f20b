// Installs a network for the length of a test and puts the previous one back afterwards.
#pragma once

#include <stdexcept>
#include <string>

#include "utils/network.hpp"

namespace kelvaran::testing {

// Swaps the current network for the length of a scope: the constructor installs a new one and
// keeps the old, and the destructor reinstalls it. Copying is deleted so the restore happens only
// once.
class ScopedNetwork {
  public:
    explicit ScopedNetwork(NetworkSettings settings) {
        auto created = Network::create(std::move(settings));
        if (!created) {
            // Throwing from the constructor means no destructor runs, so a failed create leaves
            // the current network untouched.
            throw std::runtime_error("test network: " + created.error());
        }
        // install_network returns the network it replaced.
        previous_ = install_network(std::move(created).value());
    }
    ~ScopedNetwork() { install_network(previous_); }
    ScopedNetwork(const ScopedNetwork&) = delete;
    ScopedNetwork& operator=(const ScopedNetwork&) = delete;

  private:
    std::shared_ptr<const Network> previous_;
};

// Leaves mappings and the CA file at their defaults unless given, so tests name only what they
// vary.
inline NetworkSettings network_settings(std::shared_ptr<platform::Resolver> resolver,
                                        std::vector<HostMapping> mappings = {},
                                        std::filesystem::path extra_ca_file = {}) {
    NetworkSettings settings;
    settings.resolver = std::move(resolver);
    settings.mappings = std::move(mappings);
    settings.extra_ca_file = std::move(extra_ca_file);
    return settings;
}

inline HostMapping to_loopback(std::string host, std::uint16_t port, int loopback_port) {
    return {std::move(host), port, *platform::IpAddress::parse("127.0.0.1"),
            static_cast<std::uint16_t>(loopback_port)};
}

}  // namespace kelvaran::testing
