// Reading a command's arguments by key and kind. Every failure is the argument error
// "invalid args `KEY` for command `NAME`: REASON", the same for every command.
//
// Rules shared by every kind: keys match exactly (case included); members that no argument names
// are ignored; an argument value that is not a JSON object has no members. Integer kinds accept
// only JSON integers: a number held as floating point (4.5, and 4096.0 too) is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/result.hpp"

namespace kelvaran {

// "invalid args `KEY` for command `NAME`: REASON"
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);
// "command NAME missing required key KEY"
std::string missing_key_reason(std::string_view command, std::string_view key);

// Reads a record from its JSON object; its error is the reason of the argument error.
template <class T>
using RecordReader = std::function<Result<T>(const nlohmann::json&)>;

class CommandArgs {
  public:
    // Both must outlive the reader.
    CommandArgs(std::string_view command, const nlohmann::json& args);

    std::string_view command() const { return command_; }

    Result<std::string> text(std::string_view key) const;
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<std::uint32_t> u32(std::string_view key) const;
    Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::vector<std::string>> texts(std::string_view key) const;
    // Any JSON array; its elements are the command's to check.
    Result<nlohmann::json> array(std::string_view key) const;
    // A JSON object read by `reader`; null and non-objects are refused before the reader runs.
    template <class T>
    Result<T> record(std::string_view key, std::string_view record_name,
                     const RecordReader<T>& reader) const {
        auto object = record_object(key, record_name);
        if (!object) {
            return fail(std::move(object).take_error());
        }
        Result<T> read = reader(**object);
        if (!read) {
            return fail(argument_error(command_, key, read.error()));
        }
        return read;
    }

  private:
    // The member with that key, or null when absent.
    const nlohmann::json* find(std::string_view key) const;
    Result<const nlohmann::json*> record_object(std::string_view key,
                                                std::string_view record_name) const;

    std::string_view command_;
    const nlohmann::json& args_;
};

}  // namespace kelvaran
