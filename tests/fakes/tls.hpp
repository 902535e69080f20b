// TLS for local fake services: a certificate authority made at test time, host certificates it
// signs for the names a test gives, and a cpp-httplib server (plain or TLS) on 127.0.0.1 with a
// port chosen by the system. A client trusts the fakes by adding ca_file() to its trust store.
// Failures throw std::runtime_error: these are test fixtures.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace kelvaran::testing {

struct TlsIdentity {
    std::filesystem::path cert_file;  // PEM: the host certificate
    std::filesystem::path key_file;   // PEM: its private key (unencrypted)
};

class TestCertificateAuthority {
  public:
    // Makes the CA key and self-signed certificate and writes the certificate to folder/ca.pem.
    explicit TestCertificateAuthority(std::filesystem::path folder);
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    const std::filesystem::path& ca_file() const { return ca_file_; }

    // A server certificate for `names` (host names, or IPv4/IPv6 literals), signed by this CA,
    // written with its key into the CA's folder.
    TlsIdentity issue(const std::vector<std::string>& names);

  private:
    struct Keys;
    std::filesystem::path folder_;
    std::filesystem::path ca_file_;
    std::unique_ptr<Keys> keys_;
    int issued_ = 0;
};

// A server listening on 127.0.0.1. Add routes with server() before start(); the destructor stops
// it and waits for its thread (handlers still running must be able to finish).
class LocalServer {
  public:
    LocalServer();                                      // plain HTTP
    explicit LocalServer(const TlsIdentity& identity);  // HTTPS
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& server() { return *server_; }
    void start();
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string base_url() const;

  private:
    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace kelvaran::testing
