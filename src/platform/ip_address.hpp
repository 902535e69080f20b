// An IPv4 or IPv6 address as a value: what the resolver answers and the address guards judge.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaran::platform {

class IpAddress {
public:
    enum class Family { v4, v6 };

    static IpAddress v4(std::array<std::uint8_t, 4> bytes);
    static IpAddress v6(std::array<std::uint8_t, 16> bytes);
    // Parses dotted IPv4 ("10.0.0.1") or textual IPv6 ("::1", "::ffff:1.2.3.4"); brackets are not accepted.
    static std::optional<IpAddress> parse(std::string_view text);

    Family family() const { return family_; }
    bool is_v4() const { return family_ == Family::v4; }
    // IPv4: the first 4 bytes are used; IPv6: all 16.
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    std::string to_string() const;

    bool operator==(const IpAddress&) const = default;

private:
    Family family_ = Family::v4;
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace kelvaran::platform
