/*
 * Adapts account commands to the auth layer. Each command wraps a stack-built AuthRuntime around
 * the process's auth context and a pool that forwards blocking work to the command's AsyncRuntime.
 * It then turns a Result into a resolved JSON answer or a rejection.
 */
#include "main/account_commands.hpp"

#include <utility>

#include "auth/account_urls.hpp"
#include "auth/auth_runtime.hpp"
#include "auth/auth_status.hpp"
#include "auth/credentials.hpp"
#include "auth/skin.hpp"
#include "commands/sso.hpp"
#include "main/async_runtime.hpp"
#include "main/shell_commands.hpp"

namespace kelvaran {
namespace {

// The runtime's blocking pool behind the account session's seam.
class RuntimePool final : public BlockingPool {
  public:
    explicit RuntimePool(AsyncRuntime& runtime) : runtime_(runtime) {}
    // Blocks the calling thread until the spawned work finishes, then passes on its Status.
    Status run(std::function<void()> work) override {
        return runtime_.spawn_blocking(std::move(work)).wait();
    }

  private:
    AsyncRuntime& runtime_;
};

// Runs `body` with the process's auth context over the command's runtime.
template <class Body>
CommandResult with_auth_runtime(CommandContext& context, Body body) {
    // The pool and AuthRuntime live on this stack frame and body runs to completion here, so
    // nothing may keep the runtime after the call returns.
    RuntimePool pool(context.runtime);
    const AuthRuntime runtime{default_auth_context(), pool};
    return body(runtime);
}

// A failed result becomes a rejection carrying the error text; a success is converted to JSON
// through T's JSON conversion.
template <class T>
CommandResult answer_of(Result<T> answer) {
    if (!answer) {
        return reject(answer.error());
    }
    return nlohmann::json(std::move(answer).value());
}

CommandResult state_poll(CommandContext& context,
                         Result<nlohmann::json> (*poll)(const AuthRuntime&, const std::string&)) {
    // When the state argument cannot be read as text, the command is rejected before the runtime
    // is built.
    auto state = context.args.text("state");
    if (!state) {
        return reject(state.error());
    }
    return with_auth_runtime(
        context, [&](const AuthRuntime& runtime) { return answer_of(poll(runtime, *state)); });
}

}  // namespace

CommandResult get_auth_status_command(CommandContext& context) {
    return with_auth_runtime(context, [](const AuthRuntime& runtime) -> CommandResult {
        auto status = get_auth_status(runtime);
        if (!status) {
            return reject(status.error());
        }
        return to_json(*status);
    });
}

CommandResult get_vesko_shards_command(CommandContext& context) {
    return with_auth_runtime(context, [](const AuthRuntime& runtime) -> CommandResult {
        // The balance is returned as it is, with no error path, unlike the other commands.
        return nlohmann::json{{"balance", get_vesko_shards(runtime)}};
    });
}

CommandResult fetch_skin_command(CommandContext& context) {
    auto url = context.args.text("skinUrl");
    if (!url) {
        return reject(url.error());
    }
    return with_auth_runtime(
        context, [&](const AuthRuntime& runtime) { return answer_of(fetch_skin(runtime, *url)); });
}

CommandResult get_account_urls_command(CommandContext& context) {
    return with_auth_runtime(
        context, [](const AuthRuntime& runtime) { return answer_of(get_account_urls(runtime)); });
}

CommandResult start_website_sso_command(CommandContext& context) {
    return with_auth_runtime(context, [](const AuthRuntime& runtime) {
        // url_opener() is dereferenced here, so it must return a usable opener.
        return answer_of(start_website_sso(runtime, *url_opener()));
    });
}

CommandResult poll_website_sso_result_command(CommandContext& context) {
    // Example: args {"state":"abc"} call poll_website_sso_result(runtime, "abc").
    return state_poll(context, &poll_website_sso_result);
}

CommandResult start_discord_auth_command(CommandContext& context) {
    return with_auth_runtime(context, [](const AuthRuntime& runtime) {
        return answer_of(start_discord_auth(runtime, *url_opener()));
    });
}

CommandResult poll_discord_result_command(CommandContext& context) {
    return state_poll(context, &poll_discord_result);
}

}  // namespace kelvaran
