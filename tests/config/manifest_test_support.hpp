// A small signed-manifest world for the manifest tests: a fresh P-256 test key installed as the
// network's manifest key, a resolver for the hosts of mod URLs (cdn.example.net public,
// lan.example.net private), a loopback server for documents and signatures, and a sleeper that
// does not wait.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "config/manifest_verify.hpp"
#include "config_test_support.hpp"
#include "fakes/fake_server.hpp"
#include "fakes/signing.hpp"
#include "support/fake_resolver.hpp"
#include "utils/network_fixture.hpp"

namespace kelvaran::testing {

// {"manifestVersion": ..., "updatedAt": ..., "servers": ...} with the values given (none: the
// key is left out).
inline std::string manifest_doc(std::optional<std::string> version,
                                std::optional<std::string> updated_at = "2026-01-01T00:00:00Z",
                                const std::string& servers = R"([{"id": "a", "label": "A"}])",
                                std::optional<std::string> environment = std::nullopt) {
    std::string doc = "{";
    if (version) {
        doc += "\"manifestVersion\": \"" + *version + "\", ";
    }
    if (updated_at) {
        doc += "\"updatedAt\": \"" + *updated_at + "\", ";
    }
    if (environment) {
        doc += "\"environment\": \"" + *environment + "\", ";
    }
    doc += "\"servers\": " + servers + "}\n";
    return doc;
}

class SignedManifestTest : public TempHome {
  protected:
    static std::shared_ptr<FakeResolver> mod_hosts() {
        auto resolver = std::make_shared<FakeResolver>();
        resolver->add("cdn.example.net", {"93.184.216.34"});
        resolver->add("mirror.example.net", {"93.184.216.35"});
        resolver->add("lan.example.net", {"192.168.1.20"});
        return resolver;
    }
    NetworkSettings settings() const {
        NetworkSettings settings = network_settings(resolver);
        settings.manifest_public_key_pem = key.public_key_pem();
        return settings;
    }

    P256TestKey key;
    std::shared_ptr<FakeResolver> resolver = mod_hosts();
    ScopedNetwork network{settings()};
    FakeServer server;
    RecordingSleeper sleeper;

    std::string url(const std::string& path) const { return server.base_url() + path; }
    // Serves the bytes at `path` and the signature at `path` + ".sig".
    void serve(const std::string& path, const std::string& bytes, const std::string& signature) {
        server.on("GET", path, ScriptedAnswer::text(200, bytes, "application/json"));
        server.on("GET", path + ".sig",
                  ScriptedAnswer::text(200, signature, "application/octet-stream"));
    }
    void serve_signed(const std::string& path, const std::string& bytes) {
        serve(path, bytes, key.sign(bytes));
    }
    ManifestVerifyingKey verifying_key() const {
        auto parsed = manifest_public_key();
        if (!parsed) {
            ADD_FAILURE() << parsed.error().message;
            std::abort();
        }
        return std::move(parsed).value();
    }
};

}  // namespace kelvaran::testing
