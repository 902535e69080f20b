/*
 * Reads the resident set of a process from the second number in its /proc statm file, which counts
 * pages, and multiplies that number by the system page size. Both public functions share this
 * reader and differ only in the path they pass to it.
 */
#include "platform/memory.hpp"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace kelvaran::platform {
namespace {

std::optional<std::uint64_t> resident_bytes(const std::string& statm_path) {
    std::FILE* statm = std::fopen(statm_path.c_str(), "re");
    if (statm == nullptr) {
        return std::nullopt;
    }
    unsigned long long size_pages = 0;
    unsigned long long resident_pages = 0;
    const int read = std::fscanf(statm, "%llu %llu", &size_pages, &resident_pages);
    std::fclose(statm);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (read != 2 || page_size <= 0) {
        return std::nullopt;
    }
    // Example: 3000 resident pages of 4096 bytes each give 12,288,000 bytes.
    return resident_pages * static_cast<std::uint64_t>(page_size);
}

}  // namespace

std::optional<std::uint64_t> current_working_set_bytes() {
    return resident_bytes("/proc/self/statm");
}

std::optional<std::uint64_t> process_working_set_bytes(std::uint64_t pid) {
    // Ids that pid_t cannot hold are turned away before any path is built.
    if (pid == 0 || pid > static_cast<std::uint64_t>(INT_MAX)) {
        return std::nullopt;
    }
    return resident_bytes("/proc/" + std::to_string(pid) + "/statm");
}

}  // namespace kelvaran::platform
