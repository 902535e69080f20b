/*
 * Reads whole files through C stdio into a string and replaces configuration files through the
 * platform's atomic write; read_text_file adds a UTF-8 check on top of read_file_bytes.
 */
#include "config/file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "models/strict_json.hpp"
#include "platform/files.hpp"

namespace kelvaran {
namespace {

struct FileCloser {
    // unique_ptr calls this only for a non-null FILE; the result of fclose is ignored.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string system_error_text(int error) {
    return std::strerror(error);
}

}  // namespace

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return fail("Could not read " + path.string() + ": " + system_error_text(errno));
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, count);
        // A short read means end of file or an error, and ferror tells the two apart. A file of
        // exactly 16384 bytes needs a second read that returns 0.
        if (count < sizeof buffer) {
            if (std::ferror(file.get())) {
                return fail("Could not read " + path.string() + ": " + system_error_text(errno));
            }
            return bytes;
        }
    }
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) {
        return bytes;
    }
    if (!strict_json::is_valid_utf8(*bytes)) {
        return fail("Could not read " + path.string() + ": stream did not contain valid UTF-8");
    }
    return bytes;
}

Status replace_config_file(const std::filesystem::path& path, std::string_view text) {
    return platform::write_file_atomic(path, text, kConfigFileMode);
}

Status create_folders(const std::filesystem::path& dir) {
    std::error_code error;
    // create_directories succeeds without error when the folder already exists.
    std::filesystem::create_directories(dir, error);
    if (error) {
        return fail("Could not create " + dir.string() + ": " + error.message());
    }
    return {};
}

}  // namespace kelvaran
