/*
 * Parses a lock file's PID, and decides whether a PID's process works inside one of the data
 * root's instance folders by comparing path components.
 */
#include "launcher/lockfile.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include "platform/process.hpp"

namespace kelvaran {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto a = inner.begin();
    for (auto b = outer.begin(); b != outer.end(); ++b, ++a) {
        if (a == inner.end() || *a != *b) {
            return false;
        }
    }
    // The inner path must be strictly deeper: with outer /d/instances, /d/instances/a is inside,
    // but /d/instances itself is not.
    return a != inner.end();
}

}  // namespace

std::optional<std::uint64_t> read_lockfile_pid(const std::filesystem::path& lock_file) {
    std::ifstream in(lock_file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_space(text[begin])) {
        ++begin;
    }
    while (end > begin && is_space(text[end - 1])) {
        --end;
    }
    if (begin < end && text[begin] == '+') {
        ++begin;
    }
    if (begin == end) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Rejects overflow before multiplying. With value 1844674407370955161 and digit 6,
        // (UINT64_MAX-6)/10 is 1844674407370955160, so it fails; digit 5 passes and yields
        // UINT64_MAX.
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

bool is_game_client_of(std::uint64_t pid, const std::filesystem::path& data_root) {
    auto working_dir = platform::process_working_dir(pid);
    if (!working_dir) {
        return false;
    }
    std::error_code error;
    // A failure to resolve the root or read the working folder answers false, so an unknown
    // process is never taken for a game client.
    const auto root = std::filesystem::weakly_canonical(data_root, error);
    if (error) {
        return false;
    }
    const auto cwd = working_dir->lexically_normal();
    return lies_inside(cwd, root / "instances") || lies_inside(cwd, root / "instances-dev");
}

}  // namespace kelvaran
