#include "fakes/tls.hpp"

#include <chrono>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/ip_address.hpp"

namespace kelvaran::testing {
namespace {

// These deleters let unique_ptr free keys and certificates when a later check() throws.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test TLS: ") + what + " failed");
    }
}

Key make_key() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Both certificates go into the context so that values such as "hash" and "keyid:always" can
    // read the subject's and the issuer's keys.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "certificate extension");
    // X509_add_ext keeps its own copy, so the extension is freed here whatever the result.
    const int added = X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    check(added == 1, "adding a certificate extension");
}

Cert make_cert(EVP_PKEY* subject_key, const std::string& common_name, X509* issuer) {
    Cert cert(X509_new());
    check(cert != nullptr, "certificate allocation");
    // Version fields count from zero, so 2 means X.509 v3, which is needed to carry extensions.
    check(X509_set_version(cert.get(), 2) == 1, "certificate version");
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial number");
    // Clearing the top bit keeps the 16-byte serial a positive INTEGER.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())),
          "serial number");
    BN_free(number);
    // Valid from one hour ago, so a slightly slow clock still accepts it, until two days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(common_name.c_str()),
                                     -1, -1, 0) == 1,
          "subject name");
    // With no issuer the certificate names itself as issuer, which makes it self-signed.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer name");
    // The result is still unsigned. Callers add extensions and then sign, because the signature
    // covers them.
    check(X509_set_pubkey(cert.get(), subject_key) == 1, "public key");
    return cert;
}

void sign(X509* cert, EVP_PKEY* key) {
    check(X509_sign(cert, key, EVP_sha256()) > 0, "signing");
}

template <class Writer>
void write_pem(const std::filesystem::path& path, Writer writer) {
    // BIO_free closes the file when `out` leaves scope, including when the write check throws.
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(path.c_str(), "w"), &BIO_free);
    check(out != nullptr, "opening a PEM file");
    check(writer(out.get()) == 1, "writing a PEM file");
}

}  // namespace

struct TestCertificateAuthority::Keys {
    Key key;
    Cert cert;
};

TestCertificateAuthority::TestCertificateAuthority(std::filesystem::path folder)
    : folder_(std::move(folder)), ca_file_(folder_ / "ca.pem"), keys_(std::make_unique<Keys>()) {
    // The folder must exist before ca.pem and the host files are written into it.
    std::filesystem::create_directories(folder_);
    keys_->key = make_key();
    keys_->cert = make_cert(keys_->key.get(), "Kelvaran Test CA", nullptr);
    // The CA signs itself last, after its extensions, so the signature covers them.
    add_extension(keys_->cert.get(), keys_->cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(keys_->cert.get(), keys_->cert.get(), NID_key_usage,
                  "critical,keyCertSign,cRLSign");
    add_extension(keys_->cert.get(), keys_->cert.get(), NID_subject_key_identifier, "hash");
    sign(keys_->cert.get(), keys_->key.get());
    write_pem(ca_file_, [&](BIO* out) { return PEM_write_bio_X509(out, keys_->cert.get()); });
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

TlsIdentity TestCertificateAuthority::issue(const std::vector<std::string>& names) {
    check(!names.empty(), "a certificate without names");
    std::string alt_names;
    for (const auto& name : names) {
        if (!alt_names.empty()) {
            alt_names += ',';
        }
        alt_names += (platform::IpAddress::parse(name) ? "IP:" : "DNS:") + name;
    }
    Key key = make_key();
    Cert cert = make_cert(key.get(), names.front(), keys_->cert.get());
    add_extension(cert.get(), keys_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), keys_->cert.get(), NID_key_usage,
                  "critical,digitalSignature,keyAgreement");
    add_extension(cert.get(), keys_->cert.get(), NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), keys_->cert.get(), NID_subject_alt_name, alt_names);
    // "keyid:always" copies the CA's subject key identifier, which the constructor added.
    add_extension(cert.get(), keys_->cert.get(), NID_authority_key_identifier, "keyid:always");
    sign(cert.get(), keys_->key.get());

    // The counter keeps files apart: the first call writes host-1.pem and host-1-key.pem.
    ++issued_;
    TlsIdentity identity{folder_ / ("host-" + std::to_string(issued_) + ".pem"),
                         folder_ / ("host-" + std::to_string(issued_) + "-key.pem")};
    write_pem(identity.cert_file, [&](BIO* out) { return PEM_write_bio_X509(out, cert.get()); });
    write_pem(identity.key_file, [&](BIO* out) {
        // No cipher is given, so the private key is written unencrypted.
        return PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return identity;
}

LocalServer::LocalServer() : server_(std::make_unique<httplib::Server>()) {}

LocalServer::LocalServer(const TlsIdentity& identity)
    : server_(std::make_unique<httplib::SSLServer>(identity.cert_file.c_str(),
                                                   identity.key_file.c_str())),
      tls_(true) {
    // is_valid() is false when the certificate or key files cannot be loaded.
    check(server_->is_valid(), "loading the server certificate");
}

LocalServer::~LocalServer() {
    // The thread is joinable only after start(), so a server that was never started needs no stop.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

void LocalServer::start() {
    // bind_to_any_port returns the port the system picked, or a negative value on failure.
    port_ = server_->bind_to_any_port("127.0.0.1");
    check(port_ > 0, "binding a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits until the server runs, so a client can connect as soon as start() returns instead of
    // racing the listen.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string LocalServer::base_url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

}  // namespace kelvaran::testing
