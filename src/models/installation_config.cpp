/*
 * Gives InstallationConfig its strict JSON table and uses it to read and write installation.json.
 * The seven entries fix each JSON key, the element order of the array form and the written order.
 * Because omit_absent is set, the writer skips each field whose presence test fails, so unset
 * optional settings leave no key behind.
 */
#include "models/installation_config.hpp"

namespace kelvaran {

using strict_json::field;
using strict_json::FieldDesc;
using strict_json::RecordDesc;
using strict_json::Rule;

const RecordDesc& record_desc(const InstallationConfig*) {
    using C = InstallationConfig;
    static constexpr FieldDesc fields[] = {
        field<&C::install_path>("installPath", Rule::required),
        field<&C::ram_mb>("ramMb", Rule::positional),
        field<&C::jvm_args>("jvmArgs", Rule::positional),
        field<&C::window_width>("windowWidth", Rule::positional),
        field<&C::window_height>("windowHeight", Rule::positional),
        field<&C::fullscreen>("fullscreen", Rule::positional),
        field<&C::high_performance_gpu>("highPerformanceGpu"),
    };
    static constexpr RecordDesc desc{"InstallationConfig",
                                     "struct InstallationConfig with 7 elements", fields,
                                     /*omit_absent=*/true};
    return desc;
}

Result<InstallationConfig> parse_installation_config(std::string_view text) {
    return strict_json::parse_document<InstallationConfig>(text, strict_json::Input::text);
}

std::string installation_config_to_json(const InstallationConfig& config) {
    return strict_json::write_document(config, strict_json::Style::indented);
}

}  // namespace kelvaran
