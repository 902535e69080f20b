// The fake website API. Routes:
//   GET /api/manifest.json, /api/manifest.json.sig   the public manifest and its DER signature
//   GET /api/manifest/me.json, /api/manifest/me.json.sig
//                          bearer: the player's personal manifest; 401 without a live token,
//                          404 for a player who has none
//   GET /api/me            bearer: {ok, user{username, gameId, skinGender}}; 401 otherwise
//   GET /register, /forgot-password   the account pages (HTML)
// Documents are served byte for byte as set, each signed with the manifest key over those bytes.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "fakes/fake_accounts.hpp"
#include "fakes/signing.hpp"

namespace kelvaran::testing {

inline constexpr const char* kPublicManifestPath = "/api/manifest.json";
inline constexpr const char* kPersonalManifestPath = "/api/manifest/me.json";

class FakeWebsite : public FakeService {
  public:
    FakeWebsite(std::optional<FakeServer::TlsFiles> tls, std::shared_ptr<AccountDirectory> accounts,
                std::shared_ptr<const P256TestKey> manifest_key);
    ~FakeWebsite() override;

    void set_public_manifest(std::string bytes);
    void set_personal_manifest(const std::string& username, std::string bytes);

  private:
    struct Signed {
        std::string bytes;
        std::string signature;
    };
    Signed sign(std::string bytes) const;

    std::shared_ptr<AccountDirectory> accounts_;
    std::shared_ptr<const P256TestKey> key_;
    std::mutex mutex_;
    Signed public_;
    std::map<std::string, Signed> personal_;  // by account name
};

}  // namespace kelvaran::testing
