/*
 * Provides the strict JSON tables of ServerConfig and DevEnvironment. These records are read and
 * written wherever they appear nested in modes and configurations; DevEnvironment itself holds an
 * optional ServerConfig.
 */
#include "models/server.hpp"

namespace kelvaran {

using strict_json::field;
using strict_json::FieldDesc;
using strict_json::RecordDesc;
using strict_json::Rule;

const RecordDesc& record_desc(const ServerConfig*) {
    static constexpr FieldDesc fields[] = {
        field<&ServerConfig::host>("host", Rule::required),
        field<&ServerConfig::port>("port", Rule::required),
        field<&ServerConfig::name>("name"),
        field<&ServerConfig::auth_path>("authPath"),
    };
    static constexpr RecordDesc desc{"ServerConfig", "struct ServerConfig with 4 elements", fields};
    return desc;
}

const RecordDesc& record_desc(const DevEnvironment*) {
    static constexpr FieldDesc fields[] = {
        field<&DevEnvironment::version>("version"),
        field<&DevEnvironment::server>("server"),
        field<&DevEnvironment::responsibility>("responsibility"),
    };
    static constexpr RecordDesc desc{"DevEnvironment", "struct DevEnvironment with 3 elements",
                                     fields};
    return desc;
}

}  // namespace kelvaran
