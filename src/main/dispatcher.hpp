// The command dispatcher: routes each invocation, by its exact name, to the command table's
// handler. Sync and in-dispatcher commands run in place on the calling thread; async commands are
// handed to the asynchronous runtime and never awaited. Every routed invocation is answered
// exactly once: a refused argument, a handler's result, or what a throwing handler threw.
#pragma once

#include <string>
#include <string_view>

#include "host/app.hpp"
#include "main/async_runtime.hpp"
#include "main/command_table.hpp"
#include "main/invocation.hpp"

namespace kelvaran {

class Dispatcher {
  public:
    // The table, the runtime and every application handed to dispatch must outlive the tasks
    // that the dispatcher hands to the runtime.
    Dispatcher(const CommandTable& table, AsyncRuntime& runtime, PerfMarkRecorder record_perf_mark);

    // True when the name is in the table: the invocation has been answered, or will be by a task.
    // False when it is not: the invocation is left unanswered for the host to refuse with
    // host::command_not_found_text (the caller keeps a copy of its responder for that).
    bool dispatch(host::App& app, Invocation invocation) const;

  private:
    const CommandTable& table_;
    AsyncRuntime& runtime_;
    PerfMarkRecorder record_perf_mark_;
};

// The launcher's dispatcher over command_table() and shared_async_runtime().
bool dispatch_command(host::App& app, Invocation invocation);

// What both hosts call for each invocation: dispatch_command, then the not-found refusal when the
// name is not a command.
void handle_invocation(host::App& app, Invocation invocation);

}  // namespace kelvaran
