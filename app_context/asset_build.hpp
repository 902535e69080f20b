// How front-end files are prepared when the asset table is generated: pages get their style
// elements marked with the style-nonce placeholder, and scripts are hashed for the content
// security policy. The generator (tools/embed_assets.cpp) and the tests use these functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvaran::assets {

// Texts the asset protocol replaces with a fresh nonce in every page it serves.
inline constexpr std::string_view kScriptNoncePlaceholder = "__KELVARAN_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__KELVARAN_STYLE_NONCE__";

// Whether the bytes are well-formed UTF-8 (pages are served as UTF-8 text).
bool is_valid_utf8(std::string_view text);

// Every CR LF pair and every lone CR become one LF.
std::string normalize_line_endings(std::string_view text);

// "'sha256-" + standard Base64 (with padding) of the SHA-256 of the LF-normalised text + "'".
std::string script_hash_source(std::string_view script_text);

struct ProcessedPage {
    // The page as stored: every style element carries nonce="<style-nonce placeholder>".
    std::string text;
    // The text between the tags of each inline script (a script element without src), in
    // document order, exactly as it stands in the page.
    std::vector<std::string> inline_scripts;
};

// Marks the style elements of an HTML page and collects its inline scripts. Comments and the
// raw text of script and style elements are skipped when looking for tags.
ProcessedPage process_page(std::string_view html);

}  // namespace kelvaran::assets
