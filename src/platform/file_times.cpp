/*
 * Reads a file's birth time through Linux statx without following a final symbolic link. It falls
 * back to the modification time when the file system reports no birth time, and converts the
 * kernel timestamp to a system_clock time point.
 */
#include "platform/file_times.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kelvaran::platform {
namespace {

std::chrono::system_clock::time_point to_time_point(const struct statx_timestamp& stamp) {
    // Seconds and nanoseconds are summed; duration_cast then truncates any part finer than
    // system_clock's tick.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

}  // namespace

Result<std::chrono::system_clock::time_point> file_creation_time(
    const std::filesystem::path& path) {
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0) {
        return fail(path.string() + ": " + std::strerror(errno));
    }
    // stx_mask tells which requested fields the kernel filled; a birth time may be missing even
    // though it was asked for.
    if ((info.stx_mask & STATX_BTIME) != 0) {
        return to_time_point(info.stx_btime);
    }
    if ((info.stx_mask & STATX_MTIME) != 0) {
        return to_time_point(info.stx_mtime);
    }
    return fail(path.string() + ": the file system records no time for it");
}

}  // namespace kelvaran::platform
