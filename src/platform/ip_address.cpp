/*
 * Builds IP addresses from raw bytes or from text using inet_pton, and formats them back with
 * inet_ntop. An IPv4 address keeps its four bytes at the start of the 16-byte array with zeros
 * after. So the defaulted equality, which compares the family and all 16 bytes, treats equal IPv4
 * addresses as equal.
 */
#include "platform/ip_address.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace kelvaran::platform {

IpAddress IpAddress::v4(std::array<std::uint8_t, 4> bytes) {
    IpAddress address;
    address.family_ = Family::v4;
    std::memcpy(address.bytes_.data(), bytes.data(), 4);
    return address;
}

IpAddress IpAddress::v6(std::array<std::uint8_t, 16> bytes) {
    IpAddress address;
    address.family_ = Family::v6;
    address.bytes_ = bytes;
    return address;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    // The copy supplies the terminating NUL that inet_pton needs, which a string_view does not
    // guarantee.
    const std::string copy(text);
    std::array<std::uint8_t, 16> buffer{};
    if (inet_pton(AF_INET, copy.c_str(), buffer.data()) == 1) {
        return v4({buffer[0], buffer[1], buffer[2], buffer[3]});
    }
    if (inet_pton(AF_INET6, copy.c_str(), buffer.data()) == 1) {
        return v6(buffer);
    }
    return std::nullopt;
}

std::string IpAddress::to_string() const {
    char text[INET6_ADDRSTRLEN] = {};
    // INET6_ADDRSTRLEN is large enough for the text of either family.
    inet_ntop(is_v4() ? AF_INET : AF_INET6, bytes_.data(), text, sizeof text);
    return text;
}

}  // namespace kelvaran::platform
