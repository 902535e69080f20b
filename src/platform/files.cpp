/*
 * Writes files atomically: it creates a uniquely named hidden temporary file beside the target,
 * writes and fsyncs it, renames it over the target, and fsyncs the folder so the rename reaches
 * disk. It also restricts a file or folder to its owner through a descriptor opened without
 * following links. When the path cannot be opened for reading, it falls back to a by-name chmod.
 * Temporary names come from a per-thread random generator.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace kelvaran::platform {
namespace {

std::string errno_text(int error) {
    return std::strerror(error);
}

std::string random_suffix() {
    // thread_local gives each thread its own generator, seeded once from random_device, so no
    // locking is needed.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 10; ++i) {
        // sizeof counts the terminating NUL, hence the minus one: 36 symbols, so ten draws give
        // 36^10 possible suffixes.
        suffix += kAlphabet[generator() % (sizeof kAlphabet - 1)];
    }
    return suffix;
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may accept fewer bytes than asked; the written prefix is dropped and the rest is
        // written on the next pass.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

void sync_folder(const std::filesystem::path& folder) {
    // An empty parent, from a bare file name, means the current folder. Any failure is ignored
    // because the rename has already happened.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    // A path such as "dir/" has an empty file name and cannot be a target.
    if (path.filename().empty()) {
        return fail("Cannot write " + path.string() + ": not a file name");
    }
    const std::filesystem::path folder = path.parent_path();
    std::filesystem::path temporary;
    int fd = -1;
    // O_EXCL makes open fail with EEXIST when the name is taken. Only that error moves on to a new
    // random name, up to 16 tries; any other error ends the write.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = folder / ("." + path.filename().string() + ".tmp-" + random_suffix());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST) {
            return fail("Cannot write " + path.string() + ": " + errno_text(errno));
        }
    }
    if (fd < 0) {
        return fail("Cannot write " + path.string() + ": no free temporary name");
    }

    // Takes the error number as an argument because close and unlink may overwrite errno.
    auto abandon = [&](const std::string& step, int error) -> Status {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail("Cannot write " + path.string() + " (" + step + "): " + errno_text(error));
    };
    if (Status written = write_all(fd, bytes); !written) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail("Cannot write " + path.string() + ": " + written.error());
    }
    if (::fsync(fd) != 0) {
        return abandon("flush", errno);
    }
    if (::close(fd) != 0) {
        // errno is saved before unlink, which may change it.
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail("Cannot write " + path.string() + " (close): " + errno_text(error));
    }
    // rename replaces the target in one step, so readers see either the old content or the new,
    // never a mix.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail("Cannot write " + path.string() + " (rename): " + errno_text(error));
    }
    sync_folder(folder);
    return {};
}

void restrict_to_owner(const std::filesystem::path& path) {
    // Through a descriptor opened without following links, so that a link swapped in between
    // the check and the change cannot redirect it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            // Only regular files and folders are changed; devices, sockets and FIFOs are left as
            // they are, and O_NONBLOCK keeps the open from waiting on a FIFO.
            if (S_ISREG(info.st_mode)) {
                ::fchmod(fd, 0600);
            } else if (S_ISDIR(info.st_mode)) {
                ::fchmod(fd, 0700);
            }
        }
        ::close(fd);
        return;
    }
    // A file this process may not read (say mode 0200) can still be restricted by name.
    struct stat info {};
    // lstat describes a link itself, so a symbolic link is neither a regular file nor a folder and
    // stays untouched.
    if (errno == EACCES && ::lstat(path.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode)) {
            ::chmod(path.c_str(), 0600);
        } else if (S_ISDIR(info.st_mode)) {
            ::chmod(path.c_str(), 0700);
        }
    }
}

}  // namespace kelvaran::platform
