// The account server's session routes beyond sign-in: join tickets and single sign-on flows.
#include <atomic>
#include <ctime>

#include "fakes/fake_accounts.hpp"

namespace kelvaran::testing {
namespace {

ScriptedAnswer refusal(int status, const char* code) {
    return ScriptedAnswer::json(status, {{"ok", false}, {"error", code}});
}

std::string next_ticket() {
    static std::atomic<unsigned> counter{0};
    return "jt-" + std::to_string(++counter);
}

}  // namespace

void FakeAccountServer::complete_sso_as(std::optional<std::string> username) {
    std::lock_guard lock(sso_mutex_);
    sso_username_ = std::move(username);
}

void FakeAccountServer::add_session_routes() {
    route("POST", "/session/join-ticket", [this](const RecordedRequest& request) {
        if (!accounts_->account_of_request(request)) {
            return refusal(401, "UNAUTHORIZED");
        }
        auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("serverId") || !body["serverId"].is_string() ||
            body["serverId"].get<std::string>().empty()) {
            return refusal(400, "BAD_REQUEST");
        }
        return ScriptedAnswer::json(200, {{"ok", true}, {"ticket", next_ticket()}});
    });
    route("GET", "/launcher/website-sso/init", [this](const RecordedRequest&) {
        std::string state;
        {
            std::lock_guard lock(sso_mutex_);
            state = "ws" + std::to_string(++sso_flows_);
        }
        open_sso_flow("/launcher/website-sso/" + state, "website");
        return ScriptedAnswer::json(200, {{"ok", true}, {"state", state}});
    });
    route("GET", "/oauth/discord/url", [this](const RecordedRequest&) {
        std::string state;
        {
            std::lock_guard lock(sso_mutex_);
            state = "dc" + std::to_string(++sso_flows_);
        }
        open_sso_flow("/oauth/launcher/result/" + state, "discord");
        return ScriptedAnswer::json(200,
                                    {{"ok", true},
                                     {"url",
                                      "https://discord.com/oauth2/authorize?client_id=kelvaran-test"
                                      "&response_type=code&state=" +
                                          state},
                                     {"state", state}});
    });
}

void FakeAccountServer::open_sso_flow(const std::string& poll_path, const std::string& method) {
    auto polls = std::make_shared<std::atomic<int>>(0);
    route("GET", poll_path, [this, polls, method](const RecordedRequest&) {
        std::optional<std::string> username;
        {
            std::lock_guard lock(sso_mutex_);
            username = sso_username_;
        }
        auto account = username ? accounts_->find(*username) : std::nullopt;
        if (polls->fetch_add(1) == 0 || !account) {
            return ScriptedAnswer::json(200, {{"ok", false}, {"pending", true}});
        }
        const auto session = accounts_->open_session(*account);
        return ScriptedAnswer::json(200,
                                    {{"ok", true},
                                     {"username", account->username},
                                     {"token", session["token"]},
                                     {"refreshToken", session["refreshToken"]},
                                     {"gameId", account->game_id},
                                     {"role", account->role},
                                     {"method", method},
                                     {"expiresAt", static_cast<std::int64_t>(std::time(nullptr)) +
                                                       AccountDirectory::kTokenLifetimeSeconds}});
    });
}

}  // namespace kelvaran::testing
