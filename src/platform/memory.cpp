#include "platform/memory.hpp"

#include <unistd.h>

#include <cstdio>

namespace kelvaran::platform {

std::optional<std::uint64_t> current_working_set_bytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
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
    return resident_pages * static_cast<std::uint64_t>(page_size);
}

}  // namespace kelvaran::platform
