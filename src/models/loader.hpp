// A mode's mod loader (`LoaderConfig`) and its news card (`NewsConfig`).
#pragma once

#include <optional>
#include <string>

#include "models/strict_json.hpp"

namespace kelvaran {

struct LoaderConfig {
    std::string loader_type;  // JSON key `type`: "forge", "neoforge", "fabric", or anything else
    std::optional<std::string> version;

    bool operator==(const LoaderConfig&) const = default;
};

struct NewsConfig {
    std::string title;
    std::optional<std::string> text;
    std::string url;
    std::string image;

    bool operator==(const NewsConfig&) const = default;
};

const strict_json::RecordDesc& record_desc(const LoaderConfig*);
const strict_json::RecordDesc& record_desc(const NewsConfig*);

}  // namespace kelvaran
