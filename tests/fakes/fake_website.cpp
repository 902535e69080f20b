/*
 * Serves the fake website on top of FakeService. The constructor signs an empty public manifest
 * and registers every route. The handlers read the documents and the bearer refusal that the
 * setters change, both sides under this class's mutex_. Setters sign with the manifest key before
 * they take the lock, so the lock covers only the swap. Bearer routes check the refusal first,
 * then resolve the caller's account through the AccountDirectory, then look up that account's
 * document by username.
 */
#include "fakes/fake_website.hpp"

namespace kelvaran::testing {
namespace {

ScriptedAnswer unauthorized() {
    return ScriptedAnswer::json(401, {{"ok", false}, {"error", "UNAUTHORIZED"}});
}

ScriptedAnswer page(const std::string& title) {
    return ScriptedAnswer::text(200,
                                "<!doctype html><title>" + title + "</title><h1>" + title +
                                    "</h1><p>Kelvaran test network</p>\n",
                                "text/html; charset=utf-8");
}

}  // namespace

FakeWebsite::FakeWebsite(std::optional<FakeServer::TlsFiles> tls,
                         std::shared_ptr<AccountDirectory> accounts,
                         std::shared_ptr<const P256TestKey> manifest_key)
    : FakeService(std::move(tls)), accounts_(std::move(accounts)), key_(std::move(manifest_key)) {
    // Until a test sets one, the public manifest is this empty server list, correctly signed, so
    // the public routes answer 200 from the start.
    public_ = sign(R"({"servers":[]})");
    // One factory for both public routes: the flag picks the signature or the document. Both are
    // read under the lock at request time, so a later set_public_manifest is what gets served.
    const auto serve_public = [this](bool signature) {
        return [this, signature](const RecordedRequest&) {
            std::lock_guard lock(mutex_);
            return signature
                       ? ScriptedAnswer::text(200, public_.signature, "application/octet-stream")
                       : ScriptedAnswer::text(200, public_.bytes, "application/json");
        };
    };
    route("GET", kPublicManifestPath, serve_public(false));
    route("GET", std::string(kPublicManifestPath) + ".sig", serve_public(true));
    // serve_for_player takes a pointer to a member map, so one function serves both personal_ and
    // development_, each with a document route and a .sig route.
    route("GET", kPersonalManifestPath, serve_for_player(&FakeWebsite::personal_, false));
    route("GET", std::string(kPersonalManifestPath) + ".sig",
          serve_for_player(&FakeWebsite::personal_, true));
    route("GET", kDevelopmentViewPath, serve_for_player(&FakeWebsite::development_, false));
    route("GET", std::string(kDevelopmentViewPath) + ".sig",
          serve_for_player(&FakeWebsite::development_, true));
    // A set refusal wins even over a valid token. Without one, a request whose account cannot be
    // resolved gets 401.
    route("GET", "/api/me", [this](const RecordedRequest& request) {
        if (auto refusal = bearer_refusal()) {
            return *refusal;
        }
        auto account = accounts_->account_of_request(request);
        if (!account) {
            return unauthorized();
        }
        return ScriptedAnswer::json(200, {{"ok", true},
                                          {"user",
                                           {{"username", account->username},
                                            {"gameId", account->game_id},
                                            {"skinGender", account->skin_gender}}}});
    });
    // The account pages need no token and ignore the bearer refusal.
    route("GET", "/register", [](const RecordedRequest&) { return page("Create an account"); });
    route("GET", "/forgot-password",
          [](const RecordedRequest&) { return page("Reset your password"); });
}

// Stops the server before any member goes. The handlers capture `this` and read accounts_, key_
// and the maps, and these are destroyed before the FakeService base that holds server_.
FakeWebsite::~FakeWebsite() {
    server().stop();
}

FakeServer::Script FakeWebsite::serve_for_player(
    std::map<std::string, Signed> FakeWebsite::*documents, bool signature) {
    return [this, documents, signature](const RecordedRequest& request) {
        if (auto refusal = bearer_refusal()) {
            return *refusal;
        }
        auto account = accounts_->account_of_request(request);
        if (!account) {
            return unauthorized();
        }
        // bearer_refusal() locks mutex_ itself, so it must run before this lock is taken, because
        // std::mutex is not recursive. The lock covers only the map lookup.
        std::lock_guard lock(mutex_);
        const auto& by_player = this->*documents;
        auto found = by_player.find(account->username);
        if (found == by_player.end()) {
            // A known player with no document gets 404 on both the document route and its .sig
            // route.
            return ScriptedAnswer::json(404, {{"ok", false}, {"error", "NOT_FOUND"}});
        }
        return signature
                   ? ScriptedAnswer::text(200, found->second.signature, "application/octet-stream")
                   : ScriptedAnswer::text(200, found->second.bytes, "application/json");
    };
}

std::optional<ScriptedAnswer> FakeWebsite::bearer_refusal() {
    std::lock_guard lock(mutex_);
    if (!bearer_refusal_) {
        return std::nullopt;
    }
    // Any status is passed through. The error text is NOT_FOUND only for 404 and UNAUTHORIZED for
    // every other status, so 403 gives {"ok":false,"error":"UNAUTHORIZED"}.
    return ScriptedAnswer::json(
        *bearer_refusal_,
        {{"ok", false}, {"error", *bearer_refusal_ == 404 ? "NOT_FOUND" : "UNAUTHORIZED"}});
}

FakeWebsite::Signed FakeWebsite::sign(std::string bytes) const {
    // P256TestKey::sign throws when signing fails, so a failing setter throws before it changes
    // any served document.
    std::string signature = key_->sign(bytes);
    return {std::move(bytes), std::move(signature)};
}

void FakeWebsite::set_public_manifest(std::string bytes) {
    // Signing happens outside the lock: it touches no shared state, and a throw here leaves the
    // previous document in place.
    Signed document = sign(std::move(bytes));
    std::lock_guard lock(mutex_);
    public_ = std::move(document);
}

// Nothing is signed here; the pair is served exactly as given, which lets a test serve a signature
// that does not match.
void FakeWebsite::set_public_manifest_signed(std::string bytes, std::string signature) {
    std::lock_guard lock(mutex_);
    public_ = {std::move(bytes), std::move(signature)};
}

void FakeWebsite::set_personal_manifest(const std::string& username, std::string bytes) {
    Signed document = sign(std::move(bytes));
    std::lock_guard lock(mutex_);
    personal_[username] = std::move(document);
}

void FakeWebsite::set_development_view(const std::string& username, std::string bytes) {
    Signed document = sign(std::move(bytes));
    std::lock_guard lock(mutex_);
    development_[username] = std::move(document);
}

void FakeWebsite::set_bearer_refusal(std::optional<int> status) {
    std::lock_guard lock(mutex_);
    bearer_refusal_ = status;
}

}  // namespace kelvaran::testing
