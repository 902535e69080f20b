#include "fakes/fake_accounts.hpp"

#include <algorithm>
#include <cctype>

namespace kelvaran::testing {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

ScriptedAnswer error_answer(int status, const char* code) {
    return ScriptedAnswer::json(status, {{"ok", false}, {"error", code}});
}

std::optional<nlohmann::json> json_body(const RecordedRequest& request) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return std::nullopt;
    }
    return body;
}

std::string string_field(const nlohmann::json& body, const char* key) {
    auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

AccountDirectory::AccountDirectory(std::vector<TestAccount> accounts)
    : accounts_(std::move(accounts)) {}

std::optional<TestAccount> AccountDirectory::find(const std::string& username) const {
    std::lock_guard lock(mutex_);
    for (const auto& account : accounts_) {
        if (lower(account.username) == lower(username)) {
            return account;
        }
    }
    return std::nullopt;
}

std::string AccountDirectory::next_id(const char* prefix) {
    return std::string(prefix) + std::to_string(++counter_) + "-" +
           std::to_string(reinterpret_cast<std::uintptr_t>(this) % 100000);
}

nlohmann::json AccountDirectory::open_session(const TestAccount& account) {
    std::lock_guard lock(mutex_);
    const std::string token = next_id("tok-");
    const std::string refresh_token = next_id("ref-");
    tokens_[token] = account.username;
    refresh_tokens_[refresh_token] = account.username;
    return {{"ok", true},
            {"token", token},
            {"refreshToken", refresh_token},
            {"expiresIn", kTokenLifetimeSeconds},
            {"user",
             {{"username", account.username},
              {"gameId", account.game_id},
              {"skinGender", account.skin_gender},
              {"role", account.role}}}};
}

std::optional<TestAccount> AccountDirectory::account_in(
    const std::map<std::string, std::string>& table, const std::string& key) const {
    std::string username;
    {
        std::lock_guard lock(mutex_);
        auto found = table.find(key);
        if (found == table.end()) {
            return std::nullopt;
        }
        username = found->second;
    }
    return find(username);
}

std::optional<TestAccount> AccountDirectory::account_of_token(const std::string& token) const {
    return account_in(tokens_, token);
}

std::optional<TestAccount> AccountDirectory::account_of_request(
    const RecordedRequest& request) const {
    const std::string header = request.header("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    if (!header.starts_with(kBearer)) {
        return std::nullopt;
    }
    return account_of_token(header.substr(kBearer.size()));
}

std::optional<TestAccount> AccountDirectory::account_of_refresh_token(
    const std::string& refresh_token) const {
    return account_in(refresh_tokens_, refresh_token);
}

std::optional<nlohmann::json> AccountDirectory::refresh(const std::string& refresh_token) {
    std::string username;
    {
        std::lock_guard lock(mutex_);
        auto found = refresh_tokens_.find(refresh_token);
        if (found == refresh_tokens_.end()) {
            return std::nullopt;
        }
        username = found->second;
        refresh_tokens_.erase(found);
    }
    auto account = find(username);
    if (!account) {
        return std::nullopt;
    }
    return open_session(*account);
}

bool AccountDirectory::revoke(const std::string& token) {
    std::lock_guard lock(mutex_);
    return tokens_.erase(token) > 0;
}

std::string AccountDirectory::begin_totp(const TestAccount& account) {
    std::lock_guard lock(mutex_);
    const std::string session = next_id("totp-");
    totp_sessions_[session] = account.username;
    return session;
}

std::optional<TestAccount> AccountDirectory::totp_account(const std::string& totp_session,
                                                          bool end) {
    std::string username;
    {
        std::lock_guard lock(mutex_);
        auto found = totp_sessions_.find(totp_session);
        if (found == totp_sessions_.end()) {
            return std::nullopt;
        }
        username = found->second;
        if (end) {
            totp_sessions_.erase(found);
        }
    }
    return find(username);
}

FakeAccountServer::FakeAccountServer(std::optional<FakeServer::TlsFiles> tls,
                                     std::shared_ptr<AccountDirectory> accounts)
    : FakeService(std::move(tls)), accounts_(std::move(accounts)) {
    route("POST", "/login", [this](const RecordedRequest& request) {
        auto body = json_body(request);
        if (!body) {
            return error_answer(400, "BAD_REQUEST");
        }
        auto account = accounts_->find(string_field(*body, "identifier"));
        if (!account || account->password != string_field(*body, "password")) {
            return error_answer(401, "INVALID_CREDENTIALS");
        }
        if (account->closed) {
            return error_answer(403, "ACCOUNT_CLOSED");
        }
        if (account->totp_code) {
            return ScriptedAnswer::json(202, {{"error", "TOTP_REQUIRED"},
                                              {"totp_session", accounts_->begin_totp(*account)}});
        }
        return ScriptedAnswer::json(200, accounts_->open_session(*account));
    });
    route("POST", "/login/totp", [this](const RecordedRequest& request) {
        auto body = json_body(request);
        if (!body) {
            return error_answer(400, "BAD_REQUEST");
        }
        const std::string session = string_field(*body, "totp_session");
        auto account = accounts_->totp_account(session, false);
        if (!account) {
            return error_answer(401, "TOTP_EXPIRED");
        }
        if (!account->totp_code || *account->totp_code != string_field(*body, "code")) {
            return error_answer(401, "TOTP_INVALID");
        }
        accounts_->totp_account(session, true);
        return ScriptedAnswer::json(200, accounts_->open_session(*account));
    });
    route("POST", "/refresh", [this](const RecordedRequest& request) {
        auto body = json_body(request);
        if (!body) {
            return error_answer(400, "BAD_REQUEST");
        }
        const std::string refresh_token = string_field(*body, "refresh_token");
        auto owner = accounts_->account_of_refresh_token(refresh_token);
        if (owner && owner->closed) {
            return error_answer(403, "ACCOUNT_CLOSED");
        }
        auto session = owner ? accounts_->refresh(refresh_token) : std::nullopt;
        if (!session) {
            return error_answer(401, "SESSION_EXPIRED");
        }
        return ScriptedAnswer::json(200, *session);
    });
    route("POST", "/logout", [this](const RecordedRequest& request) {
        const std::string header = request.header("Authorization");
        if (!header.starts_with("Bearer ") || !accounts_->revoke(header.substr(7))) {
            return error_answer(401, "SESSION_EXPIRED");
        }
        return ScriptedAnswer::json(200, {{"ok", true}});
    });
}

FakeAccountServer::~FakeAccountServer() {
    server().stop();
}

std::vector<TestAccount> demo_accounts() {
    TestAccount plain{"demo", "demo-password", "3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10", {}};
    TestAccount second_factor{"demo2fa", "demo-password", "7a2b9c4d-1e3f-4a5b-8c6d-9e0f1a2b3c4d",
                              "123456"};
    second_factor.skin_gender = "female";
    TestAccount closed{"demo-closed", "demo-password", "5c3d2e1f-0a9b-4c8d-8e7f-6a5b4c3d2e1f", {}};
    closed.closed = true;
    return {plain, second_factor, closed};
}

}  // namespace kelvaran::testing
