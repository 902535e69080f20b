// Records as nlohmann JSON values (keys in declared order), for command answers and tests.
// The strict writers stay the authority for the exact bytes of files.
#pragma once

#include <nlohmann/json.hpp>

#include "models/strict_json.hpp"

namespace kelvaran {

template <strict_json::Record T>
nlohmann::ordered_json to_ordered_json(const T& record) {
    // Our compact text is always well-formed; a record holding text that is not UTF-8 gives
    // a discarded value rather than an exception.
    return nlohmann::ordered_json::parse(
        strict_json::write_document(record, strict_json::Style::compact), nullptr, false);
}

}  // namespace kelvaran
