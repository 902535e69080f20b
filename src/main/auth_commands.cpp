#include "main/auth_commands.hpp"

#include "auth/credentials.hpp"
#include "auth/renewal.hpp"

namespace kelvaran {
namespace {

CommandResult answer_of(Result<nlohmann::json> answer) {
    if (!answer) {
        return reject(answer.error());
    }
    return std::move(answer).value();
}

}  // namespace

CommandResult refresh_session_command(CommandContext&) {
    return answer_of(refresh_session(default_auth_context()));
}

}  // namespace kelvaran
