// Address guards: a URL taken from the manifest, the configuration or a server answer is fetched
// only when it is HTTPS and leads only to public addresses, never to this machine or the local
// network. Every guard answers false (or nothing) on any failure and logs nothing.
//
// Names are resolved through the current network's resolver, each look-up bounded by
// Network::kResolveTimeout, so a hanging resolver cannot hold a caller forever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ip_address.hpp"
#include "platform/resolver.hpp"

namespace kelvaran {

inline constexpr std::size_t kMaxCheckedUrlBytes = 2048;

// False for this-network, private, shared, loopback, link-local, benchmarking, multicast and
// reserved IPv4 ranges, and for ::, ::1, fc00::/7, fe80::/10 and ff00::/8; an IPv4-mapped IPv6
// address is judged as its IPv4 address. True for everything else.
bool is_public_ip(const platform::IpAddress& address);

// A host written as a single number (decimal, 0x-hexadecimal or 0-octal, optional '+'), read as
// the IPv4 address it stands for; nothing for any other text or a value of 2^32 or more.
std::optional<platform::IpAddress> is_numeric_host(std::string_view host);

// Every address `host` resolves to at `port`, when there is at least one and all are public.
std::optional<std::vector<platform::IpAddress>> public_addresses_of(const std::string& host,
                                                                    std::uint16_t port);
std::optional<std::vector<platform::IpAddress>> public_addresses_of(platform::Resolver& resolver,
                                                                    const std::string& host,
                                                                    std::uint16_t port);
bool resolves_to_public_addresses(const std::string& host, std::uint16_t port);

// What a passed public-HTTPS check found: the host as libcurl reads it from the URL, the port,
// and the checked addresses, so that a fetch can connect to exactly those.
struct PublicHttpsTarget {
    std::string host;
    std::uint16_t port = 0;
    std::vector<platform::IpAddress> addresses;
};

// At most kMaxCheckedUrlBytes, an absolute https URL with a host that is no local name and is a
// public address or resolves only to public addresses; nothing otherwise.
std::optional<PublicHttpsTarget> check_public_https_url(std::string_view url);
// The same check, resolving through `resolver` (say one that remembers its answers for a batch
// of URLs) in place of the current network's.
std::optional<PublicHttpsTarget> check_public_https_url(std::string_view url,
                                                        platform::Resolver& resolver);
bool is_public_https_url(std::string_view url);

}  // namespace kelvaran
