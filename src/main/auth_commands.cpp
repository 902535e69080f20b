/*
 * Adapts the account-session commands to the command table: each handler reads its arguments,
 * calls the matching auth function with the default auth context, and turns the outcome into a
 * command result.
 */
#include "main/auth_commands.hpp"

#include "auth/credentials.hpp"
#include "auth/login.hpp"
#include "auth/logout.hpp"
#include "auth/renewal.hpp"
#include "auth/totp.hpp"

namespace kelvaran {
namespace {

// A failed answer becomes a rejection carrying its error text as a JSON string; a successful one
// is passed on as the command's value.
CommandResult answer_of(Result<nlohmann::json> answer) {
    if (!answer) {
        return reject(answer.error());
    }
    return std::move(answer).value();
}

}  // namespace

CommandResult kelvaran_login_command(CommandContext& context) {
    // The row's arguments were checked before the handler runs.
    const auto username = context.args.text("username");
    const auto password = context.args.text("password");
    const auto mode_id = context.args.optional_text("modeId");
    // optional_text fails only for a present value that is neither null nor a string; the first
    // failure in argument order is the one reported.
    if (!username || !password || !mode_id) {
        return reject(!username   ? username.error()
                      : !password ? password.error()
                                  : mode_id.error());
    }
    return answer_of(kelvaran_login(default_auth_context(), *username, *password, *mode_id));
}

CommandResult logout_command(CommandContext&) {
    if (auto done = logout(default_auth_context()); !done) {
        return reject(done.error());
    }
    // Success carries no data, so the answer is JSON true.
    return nlohmann::json(true);
}

CommandResult submit_totp_command(CommandContext& context) {
    const auto totp_session = context.args.text("totpSession");
    const auto code = context.args.text("code");
    if (!totp_session || !code) {
        return reject(!totp_session ? totp_session.error() : code.error());
    }
    return answer_of(submit_totp(default_auth_context(), *totp_session, *code));
}

CommandResult refresh_session_command(CommandContext&) {
    return answer_of(refresh_session(default_auth_context()));
}

}  // namespace kelvaran
