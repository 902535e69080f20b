// The test-network file of test builds: host mappings to loopback servers, extra trusted
// certificates and replacement public keys, so that unmodified code paths reach local fakes.
// Release builds contain none of this.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "utils/result.hpp"

namespace kelvaran {

inline constexpr const char* kTestNetworkFileVariable = "KELVARAN_TEST_NETWORK_FILE";

struct TestNetworkFile {
    // "host:port" -> "127.x.y.z:port"
    std::map<std::string, std::string> hosts;
    std::optional<std::filesystem::path> ca_file;
    std::optional<std::string> manifest_public_key_pem;
    std::optional<std::string> update_public_key;
};

// Every key is optional; anything else, a malformed mapping or a non-loopback target is refused
// with a message that names the file.
Result<TestNetworkFile> parse_test_network_file(const std::string& text,
                                                const std::filesystem::path& path);
Result<TestNetworkFile> load_test_network_file(const std::filesystem::path& path);

}  // namespace kelvaran
