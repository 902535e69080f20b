// Name resolution: the one seam every check of public addresses goes through, so tests run offline.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ip_address.hpp"
#include "utils/result.hpp"

namespace kelvaran::platform {

class Resolver {
public:
    virtual ~Resolver() = default;
    // Every address the host name resolves to for the port. An error text on failure or time-out;
    // an empty list is returned as an error too.
    virtual Result<std::vector<IpAddress>> resolve(const std::string& host, std::uint16_t port,
                                                   std::chrono::milliseconds timeout) = 0;
};

// getaddrinfo, bounded by the time-out (a lookup still running then is abandoned, not waited for).
std::shared_ptr<Resolver> make_system_resolver();

}  // namespace kelvaran::platform
