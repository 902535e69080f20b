// Turning a test-network file into the process's network: the host mappings (through libcurl's
// connect-to), a resolver that answers each mapped host with a public test address so that the
// address guards let its URLs through, the extra trusted certificates and the replacement keys.
// Test builds only.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/resolver.hpp"
#include "test_network/test_network_file.hpp"
#include "utils/network.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// Answers every mapped host (compared without regard to case or a trailing dot) on a mapped port
// with one address of 203.0.113.0/24 (a documentation range the guards count as public), and asks
// `fallback` about everything else. The connection itself goes where the mapping says.
std::shared_ptr<platform::Resolver> make_mapped_resolver(
    std::vector<HostMapping> mappings, std::shared_ptr<platform::Resolver> fallback);

// The settings a test-network file describes, the system resolver behind the mapped names. An
// error text naming the file when a mapping or a key cannot be used.
Result<NetworkSettings> test_network_settings(const TestNetworkFile& file,
                                              const std::filesystem::path& path);

// When KELVARAN_TEST_NETWORK_FILE names a file, loads it and installs the network it describes;
// does nothing when the variable is unset or empty. An error text naming the file otherwise.
Status apply_test_network_from_environment();

}  // namespace kelvaran
