// The browser host: the same pages served over loopback HTTP (127.0.0.1, a port chosen by the
// system) to an ordinary browser. Commands arrive as POST /__host/invoke, events leave as one
// server-sent-event stream per page, and windows and the tray are models that tests can read
// (GET /__host/windows, GET /__host/tray) and drive (POST /__host/tray). Every /__host/ request
// carries the per-run secret; every request must name this server as its Host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/backend.hpp"

namespace kelvaran::host {

struct BrowserHostOptions {
    std::uint16_t port = 0;  // 0: chosen by the system
    bool print_address = true;
    // Told the port and the secret once the server listens (tests use it to reach the server).
    std::function<void(std::uint16_t port, const std::string& secret)> on_listening;
};

std::unique_ptr<Backend> make_browser_backend(BrowserHostOptions options = {});

// The line printed on standard output once the server listens (without the line break).
std::string browser_address_line(std::uint16_t port, const std::string& secret);

}  // namespace kelvaran::host
