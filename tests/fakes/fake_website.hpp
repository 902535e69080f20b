// The fake website API. Routes:
//   GET /api/manifest.json, /api/manifest.json.sig   the public manifest and its DER signature
//   GET /api/manifest/me.json, /api/manifest/me.json.sig
//                          bearer: the player's personal manifest; 401 without a live token,
//                          404 for a player who has none
//   GET /api/manifest/me/development.json, /api/manifest/me/development.json.sig
//                          bearer: the player's development view; 401 and 404 as above
//   GET /api/me            bearer: {ok, user{username, gameId, skinGender}}; 401 otherwise
//   GET /register, /forgot-password   the account pages (HTML)
// Documents are served byte for byte as set, each signed with the manifest key over those bytes
// (or with the signature a test gave). While a bearer refusal is set, every bearer route answers
// that status whatever the token.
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
inline constexpr const char* kDevelopmentViewPath = "/api/manifest/me/development.json";

class FakeWebsite : public FakeService {
  public:
    FakeWebsite(std::optional<FakeServer::TlsFiles> tls, std::shared_ptr<AccountDirectory> accounts,
                std::shared_ptr<const P256TestKey> manifest_key);
    ~FakeWebsite() override;

    void set_public_manifest(std::string bytes);
    // Serves these bytes with this signature as it stands (say one that does not match).
    void set_public_manifest_signed(std::string bytes, std::string signature);
    void set_personal_manifest(const std::string& username, std::string bytes);
    void set_development_view(const std::string& username, std::string bytes);
    // 401 or 404 (any status) on every bearer route until cleared with nullopt.
    void set_bearer_refusal(std::optional<int> status);

  private:
    struct Signed {
        std::string bytes;
        std::string signature;
    };
    Signed sign(std::string bytes) const;
    // The normal behaviour of a bearer document route: the caller's document from `documents`.
    FakeServer::Script serve_for_player(std::map<std::string, Signed> FakeWebsite::*documents,
                                        bool signature);
    std::optional<ScriptedAnswer> bearer_refusal();

    std::shared_ptr<AccountDirectory> accounts_;
    std::shared_ptr<const P256TestKey> key_;
    std::mutex mutex_;
    Signed public_;
    std::map<std::string, Signed> personal_;     // by account name
    std::map<std::string, Signed> development_;  // by account name
    std::optional<int> bearer_refusal_;
};

}  // namespace kelvaran::testing
