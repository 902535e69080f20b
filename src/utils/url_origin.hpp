// The scheme-and-authority prefix of a URL, taken from the text without parsing it.
#pragma once

#include <string>
#include <string_view>

namespace kelvaran {

// The text up to and including "://" followed by everything up to the next '/' (the whole rest
// when there is none); empty without "://". User information, port, and a query or fragment of a
// URL without a path stay in it.
std::string url_origin(std::string_view url);

}  // namespace kelvaran
