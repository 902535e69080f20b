/*
 * Decides whether an address, a host written as one number, or an https URL leads only to public
 * addresses. check_public_https_url parses the URL with libcurl and turns away local names. It
 * judges an IP literal directly with is_public_ip, and otherwise resolves the name through
 * public_addresses_of, which needs every resolved address to pass is_public_ip. The overloads
 * without a resolver use the current network's resolver.
 */
#include "utils/address_guard.hpp"
#include "utils/ascii_case.hpp"

#include <array>

#include "utils/curl_util.hpp"
#include "utils/hex_digit.hpp"
#include "utils/network.hpp"

namespace kelvaran {
namespace {

using platform::IpAddress;

bool v4_is_public(std::uint8_t a, std::uint8_t b) {
    if (a == 0 || a == 10 || a == 127 || a >= 224) {
        return false;
    }
    if (a == 100 && (b & 0xC0) == 64) {  // 100.64.0.0/10
        return false;
    }
    if (a == 169 && b == 254) {
        return false;
    }
    if (a == 172 && (b & 0xF0) == 16) {  // 172.16.0.0/12
        return false;
    }
    if (a == 192 && b == 168) {
        return false;
    }
    if (a == 198 && (b & 0xFE) == 18) {  // 198.18.0.0/15
        return false;
    }
    return true;
}

}  // namespace

bool is_public_ip(const IpAddress& address) {
    const auto& bytes = address.bytes();
    if (address.is_v4()) {
        return v4_is_public(bytes[0], bytes[1]);
    }
    // Bytes 0 to 9 all zero is the prefix shared by ::ffff:a.b.c.d, :: and ::1.
    bool high_zero = true;  // the first 80 bits
    for (std::size_t i = 0; i < 10; ++i) {
        high_zero = high_zero && bytes[i] == 0;
    }
    if (high_zero && bytes[10] == 0xFF && bytes[11] == 0xFF) {
        return v4_is_public(bytes[12], bytes[13]);
    }
    if (high_zero && bytes[10] == 0 && bytes[11] == 0 && bytes[12] == 0 && bytes[13] == 0 &&
        bytes[14] == 0 && bytes[15] <= 1) {
        return false;  // :: and ::1
    }
    if ((bytes[0] & 0xFE) == 0xFC) {  // fc00::/7
        return false;
    }
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) {  // fe80::/10
        return false;
    }
    return bytes[0] != 0xFF;  // ff00::/8
}

// Any '.' or ':' refuses the text at once. Dotted and IPv6 forms are parsed by IpAddress::parse in
// check_public_https_url, so only the single-number form is converted here.
std::optional<IpAddress> is_numeric_host(std::string_view host) {
    if (host.empty() || host.find_first_of(".:") != std::string_view::npos) {
        return std::nullopt;
    }
    int base = 10;
    std::string_view digits = host;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    } else if (digits.starts_with('0')) {
        // A lone "0" becomes octal with no digits left and reads as 0, that is 0.0.0.0.
        base = 8;
        digits.remove_prefix(1);
    }
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    // Hexadecimal and decimal need a digit; octal may have none after its leading '0'.
    if (digits.empty() && base != 8) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        const int digit = hex_digit_value(c);
        // A negative value refuses a byte that is no digit; the base bound refuses '8' or '9' in
        // octal and letters in decimal.
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Checked after every digit, so the accumulator never grows past 2^32 - 1 times the base
        // and cannot wrap.
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return IpAddress::v4({static_cast<std::uint8_t>(value >> 24),
                          static_cast<std::uint8_t>(value >> 16),
                          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

std::optional<std::vector<IpAddress>> public_addresses_of(const std::string& host,
                                                          std::uint16_t port) {
    const auto network = current_network();
    return public_addresses_of(network->resolver(), host, port);
}

std::optional<std::vector<IpAddress>> public_addresses_of(platform::Resolver& resolver,
                                                          const std::string& host,
                                                          std::uint16_t port) {
    auto resolved = resolver.resolve(
        host, port,
        std::chrono::duration_cast<std::chrono::milliseconds>(Network::kResolveTimeout));
    // An answer with no address is a failure, so an empty list cannot pass as "all public".
    if (!resolved || resolved->empty()) {
        return std::nullopt;
    }
    for (const auto& address : *resolved) {
        // One non-public answer among several refuses the whole name, because a connection may use
        // any of them.
        if (!is_public_ip(address)) {
            return std::nullopt;
        }
    }
    return std::move(resolved).value();
}

bool resolves_to_public_addresses(const std::string& host, std::uint16_t port) {
    return public_addresses_of(host, port).has_value();
}

std::optional<PublicHttpsTarget> check_public_https_url(std::string_view url) {
    const auto network = current_network();
    return check_public_https_url(url, network->resolver());
}

std::optional<PublicHttpsTarget> check_public_https_url(std::string_view url,
                                                        platform::Resolver& resolver) {
    if (url.size() > kMaxCheckedUrlBytes) {
        return std::nullopt;
    }
    auto parsed = curl::parse_absolute_url(url);
    if (!parsed || parsed->scheme != "https" || parsed->host.empty()) {
        return std::nullopt;
    }
    // Lower case and no trailing dots are used only for the checks here, so "LOCALHOST." matches
    // "localhost"; the target keeps libcurl's host text.
    std::string host = ascii_lower(parsed->host);
    while (host.ends_with('.')) {
        host.pop_back();
    }
    for (std::string_view local : {"localhost", "ip6-localhost", "ip6-loopback", "broadcasthost"}) {
        if (host == local) {
            return std::nullopt;
        }
    }
    PublicHttpsTarget target{parsed->host, parsed->port, {}};
    // An IPv6 literal keeps its brackets in the host text; a zone, if any, is not part of it.
    if (host.starts_with('[') && host.ends_with(']')) {
        auto address = IpAddress::parse(std::string_view(host).substr(1, host.size() - 2));
        // Bracketed text that parses as IPv4 is not accepted as an IPv6 literal.
        if (!address || address->is_v4() || !is_public_ip(*address)) {
            return std::nullopt;
        }
        target.addresses.push_back(*address);
        return target;
    }
    if (auto address = IpAddress::parse(host); address && address->is_v4()) {
        if (!is_public_ip(*address)) {
            return std::nullopt;
        }
        target.addresses.push_back(*address);
        return target;
    }
    if (auto numeric = is_numeric_host(host); numeric && !is_public_ip(*numeric)) {
        return std::nullopt;
    }
    // The port is the URL's own, or the scheme default that parse_absolute_url fills in, 443 for
    // https.
    auto addresses = public_addresses_of(resolver, host, parsed->port);
    if (!addresses) {
        return std::nullopt;
    }
    target.addresses = std::move(*addresses);
    return target;
}

bool is_public_https_url(std::string_view url) {
    return check_public_https_url(url).has_value();
}

}  // namespace kelvaran
