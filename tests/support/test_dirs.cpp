/*
 * Provides the test helpers: a uniquely named temporary folder that is created with mkdtemp and
 * removed with its contents on destruction, an environment variable that is set or unset for a
 * scope and then restored, and whole-file reading and writing in binary mode.
 */
#include "support/test_dirs.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvaran::testing {

TempDir::TempDir() {
    // mkdtemp overwrites the trailing XXXXXX in place, which is why the pattern is held in a
    // writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvaran-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner permissions are added back first so that remove_all can enter and delete folders a
    // test made read-only. Errors are swallowed because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Only a variable that exists is remembered. An unset one leaves previous_ empty, so the
    // destructor unsets it again.
    if (const char* current = std::getenv(name_.c_str())) {
        previous_ = current;
    }
    if (value) {
        setenv(name_.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

// A missing or unreadable file yields an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    // Missing parent folders are created first, and an existing file is truncated.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace kelvaran::testing
