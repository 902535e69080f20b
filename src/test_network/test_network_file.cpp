/*
 * Reads a JSON test-network file and checks each key. "hosts" maps host:port names to loopback
 * IPv4 host:port targets, and "caFile" names an existing regular file by absolute path. The two
 * public-key keys must hold non-empty text. load_test_network_file reads the whole file and hands
 * the text to parse_test_network_file, which stops at the first problem with a message that starts
 * with the file's path. split_host_port is the shared syntax check for both sides of a mapping.
 */
#include "test_network/test_network_file.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/ip_address.hpp"

namespace kelvaran {
namespace {

// "name:port" with a port from 1 to 65535; an IPv6 literal goes in brackets.
bool split_host_port(const std::string& text, std::string& host, unsigned& port) {
    // The last colon splits, so an IPv6 literal keeps its own colons. colon + 6 < size refuses
    // more than five digits, e.g. "h:123456" (colon 1, size 8), which also keeps value from
    // overflowing.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() ||
        colon + 6 < text.size()) {
        return false;
    }
    host = text.substr(0, colon);
    unsigned value = 0;
    for (char c : text.substr(colon + 1)) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) {
        return false;
    }
    port = value;
    return host.find_first_of(" /\\@") == std::string::npos;
}

}  // namespace

Result<TestNetworkFile> parse_test_network_file(const std::string& text,
                                                const std::filesystem::path& path) {
    const std::string where = "test-network file " + path.string() + ": ";
    // The third argument false makes parse return a discarded value on bad input instead of
    // throwing.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        return fail(where + "not valid JSON");
    }
    if (!document.is_object()) {
        return fail(where + "expected a JSON object");
    }
    TestNetworkFile file;
    for (const auto& [key, value] : document.items()) {
        if (key == "hosts") {
            if (!value.is_object()) {
                return fail(where + "\"hosts\" must be an object");
            }
            for (const auto& [from, to] : value.items()) {
                std::string host;
                unsigned port = 0;
                if (!split_host_port(from, host, port)) {
                    return fail(where + "\"" + from + "\" is not host:port");
                }
                if (!to.is_string() || !split_host_port(to.get<std::string>(), host, port)) {
                    return fail(where + "the target of \"" + from + "\" is not address:port");
                }
                auto address = platform::IpAddress::parse(host);
                if (!address || !address->is_v4() || address->bytes()[0] != 127) {
                    return fail(where + "the target of \"" + from +
                                "\" must be a loopback address (127.0.0.0/8)");
                }
                file.hosts[from] = to.get<std::string>();
            }
        } else if (key == "caFile") {
            if (!value.is_string() || value.get<std::string>().empty() ||
                value.get<std::string>().front() != '/') {
                return fail(where + "\"caFile\" must be an absolute path");
            }
            file.ca_file = value.get<std::string>();
            std::error_code error;
            // The error_code form keeps a missing or unreadable path from throwing; a directory
            // fails the check too.
            if (!std::filesystem::is_regular_file(*file.ca_file, error)) {
                return fail(where + "\"caFile\" " + file.ca_file->string() + " is not a file");
            }
        } else if (key == "manifestPublicKeyPem" || key == "updatePublicKey") {
            if (!value.is_string() || value.get<std::string>().empty()) {
                return fail(where + "\"" + key + "\" must be a non-empty text");
            }
            (key == "updatePublicKey" ? file.update_public_key : file.manifest_public_key_pem) =
                value.get<std::string>();
        } else {
            return fail(where + "unknown key \"" + key + "\"");
        }
    }
    return file;
}

Result<TestNetworkFile> load_test_network_file(const std::filesystem::path& path) {
    // Binary mode passes the bytes through unchanged; an empty file still reaches the parser and
    // fails as invalid JSON.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail("test-network file " + path.string() + ": cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse_test_network_file(text.str(), path);
}

}  // namespace kelvaran
