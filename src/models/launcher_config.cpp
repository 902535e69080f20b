/*
 * Gives LauncherConfig its strict JSON table and the two entry points that read a configuration
 * text and write one. The nine fields are read and written in table order. The mode list has a
 * hand-built entry that passes the array to the mode list functions, and its presence test always
 * answers true.
 */
#include "models/launcher_config.hpp"

namespace kelvaran {

using strict_json::FieldDesc;
using strict_json::RecordDesc;

namespace {

// The mode list is read and written by the mode list's own reader and writer.
constexpr FieldDesc modes_field{
    "modes",
    false,
    true,
    [](strict_json::Reader& r, void* rec) {
        // On a refusal read_mode_list empties the list, so a failed document carries no partial
        // modes.
        return read_mode_list(r, static_cast<LauncherConfig*>(rec)->modes);
    },
    [](strict_json::Writer& w, const void* rec) {
        strict_json::write_value(w, static_cast<const LauncherConfig*>(rec)->modes);
    },
    [](const void*) { return true; },
};

}  // namespace

const RecordDesc& record_desc(const LauncherConfig*) {
    using strict_json::field;
    using C = LauncherConfig;
    static constexpr FieldDesc fields[] = {
        field<&C::config_version>("configVersion"),
        field<&C::display_name>("displayName"),
        field<&C::minecraft_version>("minecraftVersion"),
        field<&C::auth_server>("authServer"),
        modes_field,
        field<&C::manifest_url>("manifestUrl"),
        field<&C::register_url>("registerUrl"),
        field<&C::reset_password_url>("resetPasswordUrl"),
        field<&C::discord_app_id>("discordAppId"),
    };
    // omit_absent is not set here, so write_record emits every key, the modes list included, even
    // when it is unset.
    static constexpr RecordDesc desc{"LauncherConfig", "struct LauncherConfig with 9 elements",
                                     fields};
    return desc;
}

Result<LauncherConfig> parse_launcher_config(std::string_view text) {
    return strict_json::parse_document<LauncherConfig>(text, strict_json::Input::text);
}

std::string write_launcher_config(const LauncherConfig& config, strict_json::Style style) {
    return strict_json::write_document(config, style);
}

}  // namespace kelvaran
