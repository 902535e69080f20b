// Text checks of the account session: Unicode white-space trimming and character classes.
#pragma once

#include <string>
#include <string_view>

namespace kelvaran {

// `text` without the Unicode white space (the White_Space property) at both ends. Bytes that are
// not valid UTF-8 are never trimmed.
std::string_view trim_unicode(std::string_view text);

// 1 to 128 bytes of valid UTF-8, each character alphabetic or numeric in the Unicode sense
// (Alphabetic, or a decimal, letter or other number), "-" or "_".
bool is_safe_opaque_id(std::string_view text);

// 36 bytes with "-" at 8, 13, 18 and 23 and an ASCII hexadecimal digit everywhere else.
bool is_uuid_text(std::string_view text);

}  // namespace kelvaran
