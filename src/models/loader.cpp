/*
 * Builds the strict JSON tables of LoaderConfig and NewsConfig. In each table the key strings, in
 * order, fix the JSON names, the array form's element order and the order in which keys are
 * written.
 */
#include "models/loader.hpp"

namespace kelvaran {

using strict_json::field;
using strict_json::FieldDesc;
using strict_json::RecordDesc;
using strict_json::Rule;

const RecordDesc& record_desc(const LoaderConfig*) {
    static constexpr FieldDesc fields[] = {
        field<&LoaderConfig::loader_type>("type", Rule::required),
        field<&LoaderConfig::version>("version"),
    };
    static constexpr RecordDesc desc{"LoaderConfig", "struct LoaderConfig with 2 elements", fields};
    return desc;
}

const RecordDesc& record_desc(const NewsConfig*) {
    static constexpr FieldDesc fields[] = {
        field<&NewsConfig::title>("title", Rule::required),
        field<&NewsConfig::text>("text"),
        field<&NewsConfig::url>("url", Rule::required),
        field<&NewsConfig::image>("image", Rule::required),
    };
    static constexpr RecordDesc desc{"NewsConfig", "struct NewsConfig with 4 elements", fields};
    return desc;
}

}  // namespace kelvaran
