/*
 * Builds and holds the process's Network. create checks the host mappings, turns them into libcurl
 * connect-to lines, loads extra CA certificates from a PEM file and picks the public keys, storing
 * the certificates and lines in the private Trust. apply_to hands that Trust to each easy handle;
 * add_extra_ca then copies its certificates into every new TLS store during the handshake.
 * current_network and install_network guard one shared current network with a mutex and create the
 * default lazily on first use.
 */
#include "utils/network.hpp"

#include <fstream>
#include <mutex>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "kelvaran_deployment.hpp"
#include "kelvaran_manifest_key.hpp"
#include "utils/curl_util.hpp"

namespace kelvaran {

struct Network::Trust {
    struct X509Deleter {
        void operator()(X509* cert) const { X509_free(cert); }
    };
    // The network owns these certificates and frees them with X509_free when it goes away;
    // add_extra_ca only adds them to OpenSSL stores.
    std::vector<std::unique_ptr<X509, X509Deleter>> extra_ca;
    curl::Slist connect_to;
};

namespace {

bool is_loopback(const platform::IpAddress& address) {
    const auto& bytes = address.bytes();
    if (address.is_v4()) {
        // For IPv4, any address whose first byte is 127 counts as loopback.
        return bytes[0] == 127;
    }
    // For IPv6, only ::1 qualifies: fifteen zero bytes followed by 1.
    for (std::size_t i = 0; i < 15; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return bytes[15] == 1;
}

bool is_plain_host_name(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    // Only letters, digits, '-', '.' and '_' are allowed, so no ':' can enter the colon-separated
    // mapping line built in create.
    for (char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

Result<std::vector<std::unique_ptr<X509, Network::Trust::X509Deleter>>> read_ca_file(
    const std::filesystem::path& file) {
    std::error_code size_error;
    const auto size = std::filesystem::file_size(file, size_error);
    std::ifstream in(file, std::ios::binary);
    // A size that could not be read leaves the buffer empty, and the check below then reports the
    // file as unreadable.
    std::string pem(size_error ? 0 : size, '\0');
    if (size_error || !in || !in.read(pem.data(), static_cast<std::streamsize>(pem.size()))) {
        return fail("cannot read the trusted certificate file " + file.string());
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (!bio) {
        return fail("out of memory reading " + file.string());
    }
    std::vector<std::unique_ptr<X509, Network::Trust::X509Deleter>> certs;
    // Certificates are read one after another until no further one can be read; a file yielding
    // none is an error.
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        certs.emplace_back(cert);
    }
    if (certs.empty()) {
        return fail("no PEM certificate in " + file.string());
    }
    return certs;
}

// The CA certificates are added to the store libcurl has already filled from the system.
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
    const auto* trust = static_cast<const Network::Trust*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    if (store == nullptr) {
        // Any failure returns an error code, which makes libcurl abort the connection.
        return CURLE_SSL_CERTPROBLEM;
    }
    for (const auto& cert : trust->extra_ca) {
        if (X509_STORE_add_cert(store, cert.get()) != 1) {
            return CURLE_SSL_CERTPROBLEM;
        }
    }
    return CURLE_OK;
}

// Stands in when the platform offers no resolver: every address check then answers false.
class NoResolver final : public platform::Resolver {
  public:
    Result<std::vector<platform::IpAddress>> resolve(const std::string&, std::uint16_t,
                                                     std::chrono::milliseconds) override {
        return fail("no name resolver is available");
    }
};

std::mutex current_mutex;
std::shared_ptr<const Network> current;

std::shared_ptr<const Network> make_default() {
    auto created = Network::create(NetworkSettings{});
    // The default settings have no file to read and no mapping to check: creation cannot fail.
    return created ? std::move(created).value() : nullptr;
}

}  // namespace

Network::~Network() = default;

std::string_view builtin_manifest_public_key_pem() {
    return deployment::kManifestPublicKeyPem;
}

std::string_view builtin_update_public_key() {
    return deployment::kUpdatePublicKey;
}

bool Network::has_extra_ca() const {
    return trust_ && !trust_->extra_ca.empty();
}

Result<std::shared_ptr<const Network>> Network::create(NetworkSettings settings) {
    // new is used because the constructor is private.
    std::shared_ptr<Network> network(new Network());
    network->resolver_ =
        settings.resolver ? std::move(settings.resolver) : platform::make_system_resolver();
    // The system resolver factory may give null; NoResolver then keeps resolver() usable.
    if (!network->resolver_) {
        network->resolver_ = std::make_shared<NoResolver>();
    }
    network->trust_ = std::make_unique<Trust>();
    // The first bad mapping ends creation with its error, and the half-built network is freed.
    for (const HostMapping& mapping : settings.mappings) {
        if (!is_plain_host_name(mapping.host)) {
            return fail("a mapped host must be a plain host name: '" + mapping.host + "'");
        }
        if (!is_loopback(mapping.target)) {
            return fail("the mapping of " + mapping.host +
                        " must lead to a loopback address, not " + mapping.target.to_string());
        }
        if (mapping.port == 0 || mapping.target_port == 0) {
            return fail("the mapping of " + mapping.host + " needs both ports");
        }
        std::string target = mapping.target.to_string();
        // IPv6 targets are bracketed so their colons are not read as field separators. For
        // example, host port 443 mapped to ::1 port 8443 gives "host:443:[::1]:8443".
        if (!mapping.target.is_v4()) {
            target.insert(target.begin(), '[');
            target.push_back(']');
        }
        const std::string line = mapping.host + ":" + std::to_string(mapping.port) + ":" + target +
                                 ":" + std::to_string(mapping.target_port);
        if (!curl::slist_append(network->trust_->connect_to, line)) {
            return fail("out of memory");
        }
    }
    network->mappings_ = std::move(settings.mappings);
    network->manifest_public_key_pem_ = settings.manifest_public_key_pem
                                            ? std::move(*settings.manifest_public_key_pem)
                                            : std::string(builtin_manifest_public_key_pem());
    network->update_public_key_ = settings.update_public_key
                                      ? std::move(*settings.update_public_key)
                                      : std::string(builtin_update_public_key());
    if (!settings.extra_ca_file.empty()) {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        const std::string_view backend = info && info->ssl_version ? info->ssl_version : "";
        // add_extra_ca treats libcurl's TLS context as an OpenSSL SSL_CTX, so any other TLS
        // backend is refused before the file is read.
        if (!backend.starts_with("OpenSSL")) {
            return fail("extra trusted certificates need libcurl with OpenSSL, not '" +
                        std::string(backend) + "'");
        }
        auto certs = read_ca_file(settings.extra_ca_file);
        if (!certs) {
            return fail(certs.error());
        }
        network->trust_->extra_ca = std::move(certs).value();
    }
    return std::shared_ptr<const Network>(std::move(network));
}

Status Network::apply_to(void* easy_handle) const {
    CURL* easy = easy_handle;
    if (trust_->connect_to &&
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, trust_->connect_to.get()) != CURLE_OK) {
        return fail("the HTTP library refused the host mappings");
    }
    // trust_ itself is passed as the callback data, which is why the network must outlive every
    // transfer it was applied to.
    if (has_extra_ca()) {
        // Every connection then builds its own store from the system's, so the added
        // certificates never end up in a store that libcurl caches and shares.
        if (curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L) != CURLE_OK ||
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &add_extra_ca) != CURLE_OK ||
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, trust_.get()) != CURLE_OK) {
            return fail("the HTTP library cannot take extra trusted certificates");
        }
    }
    return {};
}

std::shared_ptr<const Network> current_network() {
    std::lock_guard lock(current_mutex);
    // The default is built on first use under the lock, so concurrent first callers share one
    // instance.
    if (!current) {
        current = make_default();
    }
    return current;
}

std::shared_ptr<const Network> install_network(std::shared_ptr<const Network> network) {
    std::lock_guard lock(current_mutex);
    // When nothing was installed or requested yet, a fresh default is returned as the previous
    // network, so the caller can reinstall it later.
    auto previous = current ? std::move(current) : make_default();
    // A null argument installs a new default rather than leaving the current network empty.
    current = network ? std::move(network) : make_default();
    return previous;
}

}  // namespace kelvaran
