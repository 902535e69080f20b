/*
 * Implements the typed argument readers. Each reader finds the member by exact key and answers an
 * absent key with the missing-key reason, or with an empty optional for the optional kinds, as for
 * null. Otherwise it checks the JSON kind and range. Refusals are built as "invalid type" or
 * "invalid value" reasons that name the refused value through describe, and argument_error then
 * wraps them, so every failure has one shape.
 */
#include "main/command_args.hpp"

#include <limits>
#include <utility>

namespace kelvaran {
namespace {

using nlohmann::json;

// How a refused value is named in a reason: "string \"4096\"", "integer `-1`", "null"...
std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case json::value_t::string:
            // Dumped with the replace handler, so a string holding invalid UTF-8 is written with
            // replacement characters instead of making dump throw; the result keeps its quotes, as
            // in string "4096".
            return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        // Binary and discarded values have no name of their own and fall through to "unsupported
        // value".
        case json::value_t::binary:
        case json::value_t::discarded:
            break;
    }
    return "unsupported value";
}

std::string invalid_type(const json& value, std::string_view expected) {
    std::string reason = "invalid type: " + describe(value) + ", expected ";
    reason.append(expected);
    return reason;
}

std::string invalid_value(const json& value, std::string_view expected) {
    std::string reason = "invalid value: " + describe(value) + ", expected ";
    reason.append(expected);
    return reason;
}

// An unsigned integer no larger than `max`, or the reason it is not one.
Result<std::uint64_t> read_unsigned(const json& value, std::uint64_t max,
                                    std::string_view expected) {
    // Unsigned is tested first because is_number_integer is also true for unsigned numbers; the
    // library stores non-negative integers from parsed text as unsigned and negative ones as
    // signed.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > max) {
            return fail(invalid_value(value, expected));
        }
        return number;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        // A negative value or one above max is an invalid value, not an invalid type: -1 for a u32
        // gives "invalid value: integer `-1`, expected u32", while 4096.0 is a floating point
        // number and reaches the invalid-type return below.
        if (number < 0 || static_cast<std::uint64_t>(number) > max) {
            return fail(invalid_value(value, expected));
        }
        return static_cast<std::uint64_t>(number);
    }
    return fail(invalid_type(value, expected));
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key);
    text.append("` for command `");
    text.append(command);
    text.append("`: ");
    text.append(reason);
    return text;
}

// This reason is nested inside argument_error, so a missing code for submit_totp reads "invalid
// args `code` for command `submit_totp`: command submit_totp missing required key code".
std::string missing_key_reason(std::string_view command, std::string_view key) {
    std::string text = "command ";
    text.append(command);
    text.append(" missing required key ");
    text.append(key);
    return text;
}

CommandArgs::CommandArgs(std::string_view command, const json& args)
    : command_(command), args_(args) {}

// Arguments that are not a JSON object, null included, have no members, so every required key
// reads as missing. The returned pointer points into args_ and lives only as long as it does.
const json* CommandArgs::find(std::string_view key) const {
    if (!args_.is_object()) {
        return nullptr;
    }
    auto found = args_.find(key);
    return found == args_.end() ? nullptr : &*found;
}

Result<std::string> CommandArgs::text(std::string_view key) const {
    const json* value = find(key);
    if (value == nullptr) {
        return fail(argument_error(command_, key, missing_key_reason(command_, key)));
    }
    if (!value->is_string()) {
        return fail(argument_error(command_, key, invalid_type(*value, "a string")));
    }
    return value->get<std::string>();
}

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
    const json* value = find(key);
    // An explicit null counts as absent, so the optional kinds give an empty optional for both.
    if (value == nullptr || value->is_null()) {
        return std::optional<std::string>();
    }
    if (!value->is_string()) {
        return fail(argument_error(command_, key, invalid_type(*value, "a string")));
    }
    return std::optional<std::string>(value->get<std::string>());
}

Result<std::uint32_t> CommandArgs::u32(std::string_view key) const {
    const json* value = find(key);
    if (value == nullptr) {
        return fail(argument_error(command_, key, missing_key_reason(command_, key)));
    }
    auto number = read_unsigned(*value, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!number) {
        return fail(argument_error(command_, key, number.error()));
    }
    // read_unsigned has already bounded the value by the u32 maximum, so the cast keeps it
    // unchanged.
    return static_cast<std::uint32_t>(*number);
}

Result<std::optional<std::uint64_t>> CommandArgs::optional_u64(std::string_view key) const {
    const json* value = find(key);
    if (value == nullptr || value->is_null()) {
        return std::optional<std::uint64_t>();
    }
    auto number = read_unsigned(*value, std::numeric_limits<std::uint64_t>::max(), "u64");
    if (!number) {
        return fail(argument_error(command_, key, number.error()));
    }
    return std::optional<std::uint64_t>(*number);
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
    const json* value = find(key);
    if (value == nullptr) {
        return fail(argument_error(command_, key, missing_key_reason(command_, key)));
    }
    if (!value->is_boolean()) {
        return fail(argument_error(command_, key, invalid_type(*value, "a boolean")));
    }
    return value->get<bool>();
}

Result<std::vector<std::string>> CommandArgs::texts(std::string_view key) const {
    const json* value = find(key);
    if (value == nullptr) {
        return fail(argument_error(command_, key, missing_key_reason(command_, key)));
    }
    if (!value->is_array()) {
        return fail(argument_error(command_, key, invalid_type(*value, "a sequence")));
    }
    std::vector<std::string> items;
    items.reserve(value->size());
    // Elements are checked in order, and the first non-string ends the read with its index: ["a",
    // 3] gives "invalid type: integer `3`, expected a string at element 1".
    for (std::size_t index = 0; index < value->size(); ++index) {
        const json& item = (*value)[index];
        if (!item.is_string()) {
            return fail(argument_error(
                command_, key,
                invalid_type(item, "a string") + " at element " + std::to_string(index)));
        }
        items.push_back(item.get<std::string>());
    }
    return items;
}

Result<json> CommandArgs::array(std::string_view key) const {
    const json* value = find(key);
    if (value == nullptr) {
        return fail(argument_error(command_, key, missing_key_reason(command_, key)));
    }
    if (!value->is_array()) {
        return fail(argument_error(command_, key, invalid_type(*value, "a sequence")));
    }
    // Returns a copy of the array; its elements are left unchecked.
    return *value;
}

Result<const json*> CommandArgs::record_object(std::string_view key,
                                               std::string_view record_name) const {
    const json* value = find(key);
    if (value == nullptr) {
        return fail(argument_error(command_, key, missing_key_reason(command_, key)));
    }
    // The expected text carries the record name: a string given where a CrashReport belongs is
    // refused as "invalid type: string …, expected struct CrashReport".
    if (!value->is_object()) {
        std::string expected = "struct ";
        expected.append(record_name);
        return fail(argument_error(command_, key, invalid_type(*value, expected)));
    }
    return value;
}

}  // namespace kelvaran
