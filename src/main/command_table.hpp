// The command table: every command the pages can call, how it runs, the arguments it reads (in
// the order they are read) and the handler that serves it.
//
// A handler gets its arguments already checked against its row, so an ill-typed or missing
// argument is refused the same way for every command, whether its feature is built or not.
// To serve a command, write its handler beside the other handlers of its subsystem under
// src/main/ (declared in that subsystem's *_commands.hpp) and name it in the command's row of
// command_table.cpp in place of `not_implemented`: that row is the only line that changes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/app.hpp"
#include "main/command_args.hpp"
#include "utils/result.hpp"

namespace kelvaran {

class AsyncRuntime;

enum class CommandKind {
    sync,           // a body of its own, run on the calling (main) thread
    async,          // a task on the asynchronous runtime; the dispatcher does not wait for it
    in_dispatcher,  // served in place by the dispatcher, synchronously
};

enum class ArgKind { text, optional_text, u32, optional_u64, boolean, texts, json_array, record };

// Checks that a JSON object decodes as the named record; its error is the argument error's reason.
using RecordCheck = std::function<Status(const nlohmann::json&)>;

struct ArgSpec {
    std::string key;
    ArgKind kind;
    std::string record_name = {};  // record kind only
    // Record kind only. Without one, any JSON object is accepted until the record type is built.
    RecordCheck check_record = {};
};

ArgSpec text_arg(std::string key);
ArgSpec optional_text_arg(std::string key);
ArgSpec u32_arg(std::string key);
ArgSpec optional_u64_arg(std::string key);
ArgSpec boolean_arg(std::string key);
ArgSpec texts_arg(std::string key);
ArgSpec json_array_arg(std::string key);
ArgSpec record_arg(std::string key, std::string record_name, RecordCheck check = {});

// The error of the first argument that cannot be read, in row order, else success.
Status check_arguments(const CommandArgs& args, const std::vector<ArgSpec>& specs);

// Records a perf mark by name, with neither a phase duration nor an item count.
using PerfMarkRecorder = std::function<void(std::string_view name)>;

// What a handler is given.
struct CommandContext {
    std::string_view command;
    host::App& app;
    const CommandArgs& args;  // checked against the command's row
    AsyncRuntime& runtime;    // for blocking work: runtime.spawn_blocking(...).wait()
    const PerfMarkRecorder& record_perf_mark;
};

// The resolution value, or the rejection value (for a refusal, a JSON text).
using CommandResult = Result<nlohmann::json, nlohmann::json>;
using CommandHandler = std::function<CommandResult(CommandContext&)>;

// A rejection with a JSON text: reject("CLIENT_RUNNING").
Failure<nlohmann::json> reject(std::string text);

// The handler of every command whose feature is not built yet: "NOT_IMPLEMENTED: <name>".
CommandResult not_implemented(CommandContext& context);

struct CommandEntry {
    std::string name;
    CommandKind kind;
    std::vector<ArgSpec> args;
    CommandHandler handler;
};

class CommandTable {
  public:
    // Fails on an empty or repeated name, or a row without a handler.
    static Result<CommandTable> create(std::vector<CommandEntry> entries);

    // Exact, byte-for-byte, whole-name match; null when no command has that name.
    const CommandEntry* find(std::string_view name) const;
    const std::vector<CommandEntry>& entries() const { return entries_; }

  private:
    explicit CommandTable(std::vector<CommandEntry> entries);

    std::vector<CommandEntry> entries_;
    std::size_t shortest_ = 0;
    std::size_t longest_ = 0;
};

// The launcher's 91 commands, built once.
const CommandTable& command_table();

}  // namespace kelvaran
