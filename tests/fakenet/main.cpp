// kelvaran-fakenet: serves a whole small Kelvaran network on loopback until it is interrupted, and
// prepares a data root for a launcher to use it.
//
//   kelvaran-fakenet [FOLDER]
//
// In FOLDER (default: a new temporary folder, removed again on exit) it writes the test CA and host
// certificates, network.json (the test-network file), data/.Kelvaran/config/modes.json and
// launcher.env (the environment to start the launcher with, one NAME=value a line). It prints
// what it serves, then the line "fakenet ready", and runs until SIGINT or SIGTERM.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "fakes/fake_network.hpp"
#include "test_network/test_network_file.hpp"

namespace {

std::atomic<bool> stop_requested{false};

extern "C" void on_signal(int) {
    stop_requested = true;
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
        // The demo player's account: a skin, a balance, and single sign-on flows that finish as
        // demo at their second poll.
        network.website().set_skin("demo", kelvaran::testing::FakeWebsite::demo_skin_png());
        network.website().set_vesko_shards("demo", 1250);
        network.account_server().complete_sso_as("demo");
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
            << "  accounts        demo / demo-password; demo2fa / demo-password, code 123456\n"
            << "  demo player     skin at /api/skins/demo, 1250 Vesko Shards; website and Discord "
               "sign-on finish as demo\n"
            << "  test CA         " << network.ca_file().string() << "\n"
            << "  modes.json      " << modes_json.string() << "\n"
            << "Start the launcher with:\n"
            << "  " << kelvaran::kTestNetworkFileVariable << "=" << network_file.string()
            << " XDG_DATA_HOME=" << data_home.string() << " kelvaran-launcher\n"
            << "(also in " << (folder / "launcher.env").string() << ")\n"
            << "fakenet ready" << std::endl;

        std::signal(SIGINT, on_signal);
        std::signal(SIGTERM, on_signal);
        while (!stop_requested) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
