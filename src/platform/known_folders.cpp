/*
 * Finds per-user folders from XDG and related environment variables, ignoring any value that is
 * unset or not absolute. It falls back to fixed places under HOME or the temporary folder.
 * ensure_private_dir creates a folder with its parents and checks that it is a real folder, owned
 * by this user, with no group or other permission bits.
 */
#include "platform/known_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvaran::platform {
namespace {

std::filesystem::path absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // An empty or relative value counts as unset, e.g. XDG_DATA_HOME="data" falls through to HOME.
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return value;
}

}  // namespace

Result<std::filesystem::path> roaming_app_data_dir() {
    if (auto data_home = absolute_env("XDG_DATA_HOME"); !data_home.empty()) {
        return data_home;
    }
    if (auto home = absolute_env("HOME"); !home.empty()) {
        return home / ".local" / "share";
    }
    return fail("Could not determine the application data folder (neither XDG_DATA_HOME nor HOME is set)");
}

std::filesystem::path temp_dir() {
    if (auto tmp = absolute_env("TMPDIR"); !tmp.empty()) {
        return tmp;
    }
    return "/tmp";
}

std::filesystem::path user_temp_dir() {
    // The user id in the name, e.g. /tmp/kelvaran-1000 for uid 1000, keeps users apart in a shared
    // temporary folder.
    return temp_dir() / ("kelvaran-" + std::to_string(getuid()));
}

std::filesystem::path runtime_dir() {
    if (auto runtime = absolute_env("XDG_RUNTIME_DIR"); !runtime.empty()) {
        return runtime;
    }
    return user_temp_dir();
}

Status ensure_private_dir(const std::filesystem::path& dir) {
    std::error_code error;
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), error);
        if (error) {
            return fail("Could not create " + dir.parent_path().string() + ": " + error.message());
        }
    }
    // EEXIST is accepted because the folder may already be there; the lstat below then checks what
    // it actually is.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail("Could not create " + dir.string() + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (lstat(dir.c_str(), &info) != 0) {
        return fail("Could not examine " + dir.string() + ": " + std::strerror(errno));
    }
    // lstat does not follow links, so a symbolic link at dir fails the S_ISDIR test even when it
    // points at a folder.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return fail(dir.string() + " is not a folder of this user");
    }
    // Only this folder is tightened; parents made by create_directories keep the default mode.
    if ((info.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0) {
        return fail("Could not restrict " + dir.string() + ": " + std::strerror(errno));
    }
    return {};
}

}  // namespace kelvaran::platform
