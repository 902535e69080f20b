/*
 * Routes each invocation to its table row, checks its arguments against that row, runs the
 * handler, and turns its result or a thrown exception into one answer on the responder. Rows that
 * are not async run at once on the caller's thread. Async rows are captured with the invocation
 * into a task on the runtime, and a refused task is rejected with an internal-error text.
 * dispatch_command builds one dispatcher on first use, and handle_invocation adds the not-found
 * refusal for unknown names.
 */
#include "main/dispatcher.hpp"

#include "host/host.hpp"

#include <exception>
#include <utility>

#include "main/perf_mark_hook.hpp"

namespace kelvaran {
namespace {

std::string internal_error_text(std::string_view command, std::string_view what) {
    std::string text = "INTERNAL_ERROR: command ";
    text.append(command);
    text.append(" failed: ");
    text.append(what);
    return text;
}

// Reads the arguments, runs the handler and answers. Nothing escapes.
void run_command(const CommandEntry& entry, host::App& app, AsyncRuntime& runtime,
                 const PerfMarkRecorder& record_perf_mark, const Invocation& invocation) {
    const Responder& responder = invocation.responder;
    try {
        const CommandArgs args(entry.name, invocation.args);
        auto checked = check_arguments(args, entry.args);
        if (!checked) {
            responder.reject(checked.error());
            return;
        }
        CommandContext context{entry.name, app, args, runtime, record_perf_mark};
        CommandResult result = entry.handler(context);
        if (result) {
            responder.resolve(std::move(result).value());
        } else {
            responder.reject(std::move(result).take_error());
        }
    } catch (...) {
        // For example, a handler of "x" that throws "boom" is answered with "INTERNAL_ERROR:
        // command x failed: boom".
        responder.reject(internal_error_text(entry.name, detail::current_exception_text()));
    }
}

}  // namespace

Dispatcher::Dispatcher(const CommandTable& table, AsyncRuntime& runtime,
                       PerfMarkRecorder record_perf_mark)
    : table_(table), runtime_(runtime), record_perf_mark_(std::move(record_perf_mark)) {}

bool Dispatcher::dispatch(host::App& app, Invocation invocation) const {
    const CommandEntry* entry = table_.find(invocation.command);
    if (entry == nullptr) {
        return false;
    }
    if (entry->kind != CommandKind::async) {
        run_command(*entry, app, runtime_, record_perf_mark_, invocation);
        return true;
    }
    // Copied before the invocation is moved into the task, so a refused spawn can still be
    // answered.
    const Responder responder = invocation.responder;
    const bool queued =
        runtime_.spawn([entry, &app, &runtime = runtime_, record = record_perf_mark_,
                        invocation = std::move(invocation)] {
            run_command(*entry, app, runtime, record, invocation);
        });
    if (!queued) {
        responder.reject(internal_error_text(entry->name, "the asynchronous runtime has stopped"));
    }
    return true;
}

bool dispatch_command(host::App& app, Invocation invocation) {
    static const Dispatcher dispatcher(command_table(), shared_async_runtime(),
                                       record_command_perf_mark);
    return dispatcher.dispatch(app, std::move(invocation));
}

void handle_invocation(host::App& app, Invocation invocation) {
    // Both are kept before the move, because once dispatch_command takes the invocation its
    // responder and name are no longer reachable here.
    const Responder responder = invocation.responder;
    const std::string name = invocation.command;
    if (!dispatch_command(app, std::move(invocation))) {
        responder.reject(host::command_not_found_text(name));
    }
}

}  // namespace kelvaran
