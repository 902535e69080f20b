/*
 * Turns a parsed test-network file into NetworkSettings and installs them as the process's
 * network. test_network_settings splits each mapping again into a HostMapping and builds a
 * MappedResolver over those mappings, with the system resolver behind it. It also checks the
 * replacement keys: the manifest key must be a P-256 public key in PEM, and the update key must be
 * standard Base64. apply_test_network_from_environment chains reading the variable, loading,
 * building, Network::create and install_network, and stops at the first error.
 */
#include "test_network/test_network_setup.hpp"
#include "utils/ascii_case.hpp"

#include <cstdlib>
#include <string>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "utils/curl_util.hpp"
#include "utils/log.hpp"

namespace kelvaran {
namespace {

constexpr std::string_view kLogTarget = "kelvaran_launcher::network";

// Lower-cases and drops every trailing dot, e.g. "API.Example.." becomes "api.example", so both
// sides of a lookup compare alike.
std::string canonical_host(std::string host) {
    host = ascii_lower(host);
    while (host.ends_with('.')) {
        host.pop_back();
    }
    return host;
}

class MappedResolver final : public platform::Resolver {
  public:
    MappedResolver(std::vector<HostMapping> mappings, std::shared_ptr<platform::Resolver> fallback)
        : fallback_(std::move(fallback)) {
        // Mapping hosts are canonicalised once here, so resolve() only has to canonicalise the
        // host it is asked about.
        for (auto& mapping : mappings) {
            mapping.host = canonical_host(mapping.host);
            mappings_.push_back(std::move(mapping));
        }
    }

    Result<std::vector<platform::IpAddress>> resolve(const std::string& host, std::uint16_t port,
                                                     std::chrono::milliseconds timeout) override {
        const std::string wanted = canonical_host(host);
        for (std::size_t i = 0; i < mappings_.size(); ++i) {
            if (mappings_[i].host == wanted && mappings_[i].port == port) {
                const auto last = static_cast<std::uint8_t>(1 + i % 254);
                return std::vector<platform::IpAddress>{
                    platform::IpAddress::v4({203, 0, 113, last})};
            }
        }
        if (!fallback_) {
            return fail("no name resolver is available");
        }
        // The host as given, not its canonical form, goes to the fallback.
        return fallback_->resolve(host, port, timeout);
    }

  private:
    std::vector<HostMapping> mappings_;
    std::shared_ptr<platform::Resolver> fallback_;
};

// Unlike the file parser's check, this only splits: the host may be empty or contain any
// character. At most five digits pass, so stoul cannot overflow or throw.
bool split_host_port(const std::string& text, std::string& host, std::uint16_t& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long value = std::stoul(digits);
    if (value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

// A PEM SubjectPublicKeyInfo of a P-256 key.
bool is_p256_public_key_pem(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (!bio) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    // The key must be an EC key of 256 bits; text that does not parse as a PEM
    // SubjectPublicKeyInfo leaves key null and fails.
    return key && EVP_PKEY_is_a(key.get(), "EC") && EVP_PKEY_get_bits(key.get()) == 256;
}

bool is_standard_base64(const std::string& text) {
    // Checks length and alphabet only: the length must be a multiple of 4, with at most two '='
    // and those only at the end. "QQ==" passes; "Q===" has three and "QQ=A" has a character after
    // '=', so both fail. The URL-safe '-' and '_' are refused.
    if (text.empty() || text.size() % 4 != 0) {
        return false;
    }
    const auto padding = text.find('=');
    const std::string body = text.substr(0, padding);
    if (padding != std::string::npos && text.size() - padding > 2) {
        return false;
    }
    if (padding != std::string::npos && text.find_first_not_of('=', padding) != std::string::npos) {
        return false;
    }
    return body.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
           std::string::npos;
}

}  // namespace

std::shared_ptr<platform::Resolver> make_mapped_resolver(
    std::vector<HostMapping> mappings, std::shared_ptr<platform::Resolver> fallback) {
    return std::make_shared<MappedResolver>(std::move(mappings), std::move(fallback));
}

Result<NetworkSettings> test_network_settings(const TestNetworkFile& file,
                                              const std::filesystem::path& path) {
    const std::string where = "test-network file " + path.string() + ": ";
    NetworkSettings settings;
    for (const auto& [from, to] : file.hosts) {
        HostMapping mapping;
        std::string target;
        if (!split_host_port(from, mapping.host, mapping.port) ||
            !split_host_port(to, target, mapping.target_port)) {
            return fail(where + "the mapping \"" + from + "\" is not host:port");
        }
        auto address = platform::IpAddress::parse(target);
        if (!address) {
            return fail(where + "the target of \"" + from + "\" is not an address");
        }
        mapping.target = *address;
        settings.mappings.push_back(std::move(mapping));
    }
    // settings.mappings is passed by value, so the resolver gets its own list and settings keeps
    // the original.
    settings.resolver = make_mapped_resolver(settings.mappings, platform::make_system_resolver());
    if (file.ca_file) {
        settings.extra_ca_file = *file.ca_file;
    }
    if (file.manifest_public_key_pem) {
        if (!is_p256_public_key_pem(*file.manifest_public_key_pem)) {
            return fail(where + "\"manifestPublicKeyPem\" is not a PEM public key of a P-256 key");
        }
        settings.manifest_public_key_pem = file.manifest_public_key_pem;
    }
    if (file.update_public_key) {
        if (!is_standard_base64(*file.update_public_key)) {
            return fail(where + "\"updatePublicKey\" is not standard Base64");
        }
        settings.update_public_key = file.update_public_key;
    }
    return settings;
}

Status apply_test_network_from_environment() {
    const char* variable = std::getenv(kTestNetworkFileVariable);
    if (variable == nullptr || *variable == '\0') {
        return {};
    }
    const std::filesystem::path path(variable);
    auto file = load_test_network_file(path);
    if (!file) {
        return fail(file.error());
    }
    auto settings = test_network_settings(*file, path);
    if (!settings) {
        return fail(settings.error());
    }
    auto network = Network::create(std::move(settings).value());
    if (!network) {
        return fail("test-network file " + path.string() + ": " + network.error());
    }
    // The log line is written only after installation, with the count of mapped hosts and which
    // optional parts the file set.
    install_network(std::move(network).value());
    log_info(kLogTarget, "[NETWORK] Test network from {}: {} mapped host(s){}{}{}", path.string(),
             file->hosts.size(), file->ca_file ? ", extra trusted certificates" : "",
             file->manifest_public_key_pem ? ", manifest key replaced" : "",
             file->update_public_key ? ", update key replaced" : "");
    return {};
}

}  // namespace kelvaran
