// kelvaran-fakenet: serves a whole small Kelvaran network on loopback until it is interrupted, and
// prepares a data root for a launcher to use it.
//
//   kelvaran-fakenet [FOLDER]
//
// In FOLDER (default: a new temporary folder, removed again on exit) it writes the test CA and host
// certificates, network.json (the test-network file), data/.Kelvaran/config/modes.json and
// launcher.env (the environment to start the launcher with, one NAME=value a line). It prints
// what it serves, then the line "fakenet ready", and runs until SIGINT or SIGTERM.
//
// While it runs it reads commands from its standard input, one a line (for tests and demos):
//   public-manifest <document>   serve the rest of the line, byte for byte and newly signed, as
//                                the public manifest; answers "fakenet: public manifest set (N
//                                bytes)"
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "fakes/fake_network.hpp"
#include "test_network/test_network_file.hpp"

namespace {

std::atomic<bool> stop_requested{false};

extern "C" void on_signal(int) {
    stop_requested = true;
}

// One command line from the standard input.
void run_command(kelvaran::testing::FakeNetwork& network, std::string_view line) {
    constexpr std::string_view kPublicManifest = "public-manifest ";
    if (line.starts_with(kPublicManifest)) {
        const std::string document(line.substr(kPublicManifest.size()));
        network.website().set_public_manifest(document);
        std::cout << "fakenet: public manifest set (" << document.size() << " bytes)" << std::endl;
        return;
    }
    if (!line.empty()) {
        std::cerr << "fakenet: unknown command: " << line << std::endl;
    }
}

// Reads what the standard input has ready (waiting at most `wait`) and runs each whole line;
// false once the input has ended.
bool read_commands(kelvaran::testing::FakeNetwork& network, std::string& pending,
                   std::chrono::milliseconds wait) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, static_cast<int>(wait.count())) <= 0) {
        return true;
    }
    char buffer[65536];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0) {
        return errno == EINTR || errno == EAGAIN;
    }
    if (count == 0) {
        return false;
    }
    pending.append(buffer, static_cast<std::size_t>(count));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        run_command(network, line);
    }
    return true;
}

// The demo player's development view: the personal modes, issued for the development environment.
std::string development_view(const std::vector<kelvaran::ModeConfig>& modes) {
    auto document = nlohmann::ordered_json::parse(
        kelvaran::testing::manifest_document(modes, "1", "2026-01-01T00:00:00Z"));
    document["environment"] = "development";
    return document.dump(2) + "\n";
}

std::filesystem::path make_temporary_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            base / ("kelvaran-fakenet-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() %
                                   1000000007) +
                    "-" + std::to_string(attempt));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
            return candidate;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

int run(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: kelvaran-fakenet [FOLDER]\n";
        return 2;
    }
    const bool temporary = argc < 2;
    const std::filesystem::path folder =
        temporary ? make_temporary_folder() : std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(folder);
    {
        kelvaran::testing::FakeNetworkOptions options;
        options.personal_modes["demo"] = kelvaran::testing::demo_modes();
        options.personal_modes["demo"].front().description =
            "The classic game (your personal manifest).";
        kelvaran::testing::FakeNetwork network(folder / "tls", options);
        network.website().set_development_view("demo",
                                               development_view(options.personal_modes["demo"]));
        const auto network_file = folder / "network.json";
        const auto data_home = folder / "data";
        network.write_test_network_file(network_file);
        const auto modes_json = network.write_modes_json(data_home);
        {
            std::ofstream env(folder / "launcher.env", std::ios::trunc);
            env << kelvaran::kTestNetworkFileVariable << "=" << network_file.string() << "\n"
                << "XDG_DATA_HOME=" << data_home.string() << "\n";
        }

        std::cout
            << "Kelvaran test network on loopback:\n"
            << "  account server  https://" << network.account_host()
            << " -> 127.0.0.1:" << network.account_server().server().port() << "\n"
            << "  website         https://" << network.website_host()
            << " -> 127.0.0.1:" << network.website().server().port() << "\n"
            << "  manifest        " << network.manifest_url() << " (" << network.modes().size()
            << " modes, signed with a test key)\n"
            << "  personal        demo has a personal manifest and a development view\n"
            << "  accounts        demo / demo-password; demo2fa / demo-password, code 123456;\n"
            << "                  demo-closed / demo-password (a closed account)\n"
            << "  test CA         " << network.ca_file().string() << "\n"
            << "  modes.json      " << modes_json.string() << "\n"
            << "Start the launcher with:\n"
            << "  " << kelvaran::kTestNetworkFileVariable << "=" << network_file.string()
            << " XDG_DATA_HOME=" << data_home.string() << " kelvaran-launcher\n"
            << "(also in " << (folder / "launcher.env").string() << ")\n"
            << "fakenet ready" << std::endl;

        std::signal(SIGINT, on_signal);
        std::signal(SIGTERM, on_signal);
        std::string pending;
        bool commands_open = true;
        while (!stop_requested) {
            if (commands_open) {
                commands_open = read_commands(network, pending, std::chrono::milliseconds(100));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        std::cout << "fakenet stopping" << std::endl;
    }
    if (temporary) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "kelvaran-fakenet: " << error.what() << "\n";
        return 1;
    }
}
