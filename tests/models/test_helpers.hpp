// Helpers shared by the record tests.
#pragma once

#include <string>
#include <string_view>

#include "models/mode.hpp"
#include "models/strict_json.hpp"

namespace kelvaran::testing_models {

// Reads the document as text input; read_bytes below differs only in passing Input::bytes, so a
// test can run the same document through both input paths.
template <class T>
Result<T> read_text(std::string_view text) {
    return strict_json::parse_document<T>(text, strict_json::Input::text);
}

template <class T>
Result<T> read_bytes(std::string_view bytes) {
    return strict_json::parse_document<T>(bytes, strict_json::Input::bytes);
}

// The refusal without its position suffix, or "ok" when the document reads.
template <class T>
std::string refusal(std::string_view text) {
    auto result = read_text<T>(text);
    if (result.ok()) {
        return "ok";
    }
    std::string error = result.error();
    auto at = error.rfind(" at line ");
    return at == std::string::npos ? error : error.substr(0, at);
}

// Builds a mode with only id and label set; every other field keeps ModeConfig's defaults.
inline ModeConfig make_mode(std::string id, std::string label) {
    ModeConfig mode;
    mode.id = std::move(id);
    mode.label = std::move(label);
    return mode;
}

template <class T>
std::string compact(const T& value) {
    // Writes any record in compact style, the form these tests compare against.
    return strict_json::write_document(value, strict_json::Style::compact);
}

}  // namespace kelvaran::testing_models
