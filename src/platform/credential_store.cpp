/*
 * Implements credential stores: shared key and secret checks, a mutex-guarded in-memory map, and a
 * store backed by one JSON file. The file store reloads and parses the whole file on every call,
 * holding a mutex shared by all instances for the same path, and rewrites it through
 * write_file_atomic. Reads and removes refuse a damaged file, while a write renames it aside and
 * starts from no entries. make_default_credential_store tries the Secret Service store first and
 * falls back to the file store.
 */
#include "platform/credential_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/credential_checks.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"

namespace kelvaran::platform {

namespace credentials {

Status check_key(const std::string& service, const std::string& user) {
    if (service.empty() || user.empty()) {
        return fail("A credential needs a service and a user name");
    }
    if (service.find('\0') != std::string::npos || user.find('\0') != std::string::npos) {
        return fail("A credential's service or user name holds a NUL byte");
    }
    return {};
}

Status check_secret(const std::string& secret) {
    if (secret.find('\0') != std::string::npos) {
        return fail("The secret holds a NUL byte and cannot be stored");
    }
    return {};
}

std::string missing_entry(const std::string& service, const std::string& user) {
    // Names the user and service only, never the secret.
    return "No stored credential for " + user + " (" + service + ")";
}

}  // namespace credentials

// ---- in memory ----

Result<std::optional<std::string>> MemoryCredentialStore::read(const std::string& service,
                                                               const std::string& user) {
    if (Status key = credentials::check_key(service, user); !key) {
        return fail(key.error());
    }
    std::lock_guard lock(mutex_);
    // Keyed by the (service, user) pair, so one user name under two services holds two separate
    // entries.
    auto found = entries_.find({service, user});
    if (found == entries_.end()) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(found->second);
}

Status MemoryCredentialStore::write(const std::string& service, const std::string& user,
                                    const std::string& secret) {
    if (Status key = credentials::check_key(service, user); !key) {
        return key;
    }
    if (Status checked = credentials::check_secret(secret); !checked) {
        return checked;
    }
    std::lock_guard lock(mutex_);
    // operator[] creates the entry or overwrites the secret already stored for the same pair.
    entries_[{service, user}] = secret;
    return {};
}

Status MemoryCredentialStore::remove(const std::string& service, const std::string& user) {
    if (Status key = credentials::check_key(service, user); !key) {
        return key;
    }
    std::lock_guard lock(mutex_);
    // For a map, erase returns 0 or 1; 0 means there was no such entry.
    if (entries_.erase({service, user}) == 0) {
        return fail(credentials::missing_entry(service, user));
    }
    return {};
}

// ---- one file ----

namespace {

// parse treats any file whose version field differs from this value as damaged.
constexpr int kFileFormatVersion = 1;

// service -> user -> secret
using Entries = std::map<std::string, std::map<std::string, std::string>>;

// What a load found: the entries, or that the file is damaged (with the reason).
struct Loaded {
    Entries entries;
    std::optional<std::string> damage;
};

// All stores of one file in this process share one lock.
std::mutex& lock_for(const std::filesystem::path& file) {
    static std::mutex registry_mutex;
    // Each mutex lives on the heap behind a unique_ptr and is never erased, so the returned
    // reference stays valid while the map grows, and every store of one path gets the same mutex.
    static std::map<std::filesystem::path, std::unique_ptr<std::mutex>> registry;
    std::lock_guard lock(registry_mutex);
    auto& slot = registry[file];
    if (!slot) {
        slot = std::make_unique<std::mutex>();
    }
    return *slot;
}

// Makes the path absolute and lexically normal so that spellings like "a/../f.json" and "f.json"
// share one lock in lock_for. If absolute fails, the path is only normalised and may get a lock of
// its own.
std::filesystem::path normalized(std::filesystem::path file) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(file, error);
    return error ? file.lexically_normal() : absolute.lexically_normal();
}

class FileCredentialStore final : public CredentialStore {
  public:
    // file_ is declared before mutex_, so it is initialised first; lock_for depends on that order.
    explicit FileCredentialStore(std::filesystem::path file)
        : file_(normalized(std::move(file))), mutex_(lock_for(file_)) {}

    Result<std::optional<std::string>> read(const std::string& service,
                                            const std::string& user) override {
        if (Status key = credentials::check_key(service, user); !key) {
            return fail(key.error());
        }
        std::lock_guard lock(mutex_);
        // Each read reparses the whole file, so an entry written by another store of the same path
        // is seen at once.
        auto loaded = load_intact();
        if (!loaded) {
            return fail(loaded.error());
        }
        auto by_service = loaded->entries.find(service);
        if (by_service == loaded->entries.end()) {
            return std::optional<std::string>();
        }
        auto found = by_service->second.find(user);
        if (found == by_service->second.end()) {
            return std::optional<std::string>();
        }
        return std::optional<std::string>(found->second);
    }

    Status write(const std::string& service, const std::string& user,
                 const std::string& secret) override {
        if (Status key = credentials::check_key(service, user); !key) {
            return key;
        }
        if (Status checked = credentials::check_secret(secret); !checked) {
            return checked;
        }
        std::lock_guard lock(mutex_);
        // The folder is created, or tightened to 0700, before anything else, because
        // write_file_atomic does not create it.
        if (Status folder = ensure_private_dir(file_.parent_path()); !folder) {
            return fail("Cannot store the credential: " + folder.error());
        }
        auto loaded = load();
        if (!loaded) {
            return fail(loaded.error());
        }
        // A damaged file is renamed aside, not overwritten, so its content survives; the new file
        // then holds only this one entry.
        if (loaded->damage) {
            if (Status aside = set_aside(); !aside) {
                return aside;
            }
            loaded->entries.clear();
        }
        loaded->entries[service][user] = secret;
        return save(loaded->entries);
    }

    Status remove(const std::string& service, const std::string& user) override {
        if (Status key = credentials::check_key(service, user); !key) {
            return key;
        }
        std::lock_guard lock(mutex_);
        auto loaded = load_intact();
        if (!loaded) {
            return fail(loaded.error());
        }
        auto by_service = loaded->entries.find(service);
        // The short-circuit keeps erase from running on end(); a service that exists without this
        // user also counts as missing.
        if (by_service == loaded->entries.end() || by_service->second.erase(user) == 0) {
            return fail(credentials::missing_entry(service, user));
        }
        // Drops a service left with no users; save would write nothing for it in any case.
        if (by_service->second.empty()) {
            loaded->entries.erase(by_service);
        }
        return save(loaded->entries);
    }

    std::string describe() const override { return "file " + file_.string(); }

  private:
    std::string damaged(const std::string& reason) const {
        return "The credential file " + file_.string() + " is damaged (" + reason + ")";
    }

    // With the lock held. A missing file holds no entries.
    // The entries of a file that is not damaged; a damaged one is an error (only a write sets it
    // aside).
    Result<Loaded> load_intact() const {
        auto loaded = load();
        if (loaded && loaded->damage) {
            return fail(*loaded->damage);
        }
        return loaded;
    }

    Result<Loaded> load() const {
        // O_NOFOLLOW makes the open fail when the file path is a symbolic link, instead of reading
        // through it.
        const int fd = ::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // A missing file loads as no entries and no damage, which lets the first write create
            // it.
            if (errno == ENOENT) {
                return Loaded{};
            }
            return fail("Cannot read the credential file " + file_.string() + ": " +
                        std::strerror(errno));
        }
        struct stat info {};
        // Any group or other permission bits are cleared to 0600 on the way; a failed fstat or
        // fchmod is ignored and the load goes on.
        if (::fstat(fd, &info) == 0 && (info.st_mode & 0077) != 0) {
            ::fchmod(fd, 0600);
        }
        std::string text;
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // An interrupted read is retried; the loop ends only at end of file (got == 0) or at a
            // real error.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                const int error = errno;
                ::close(fd);
                return fail("Cannot read the credential file " + file_.string() + ": " +
                            std::strerror(error));
            }
            if (got == 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        return parse(text);
    }

    // The parser's own messages quote the text they stopped at, which may be a secret: only the
    // position is reported.
    Loaded parse(const std::string& text) const {
        Loaded loaded;
        nlohmann::json document;
        try {
            document = nlohmann::json::parse(text);
        } catch (const nlohmann::json::parse_error& error) {
            // error.byte is the offset where parsing stopped. Empty text also fails to parse, so
            // an empty file counts as damaged.
            loaded.damage = damaged("not valid JSON at byte " + std::to_string(error.byte));
            return loaded;
        }
        // find is only called on an object; otherwise end() stands for "missing".
        const auto version = document.is_object() ? document.find("version") : document.end();
        const auto all = document.is_object() ? document.find("credentials") : document.end();
        // Marks the file damaged if it is not an object, lacks a version, has a version other than
        // kFileFormatVersion, or lacks an object under credentials. Extra top-level keys are
        // accepted but dropped by the next save.
        if (!document.is_object() || version == document.end() || *version != kFileFormatVersion ||
            all == document.end() || !all->is_object()) {
            loaded.damage = damaged("unexpected content");
            return loaded;
        }
        // One wrong-typed user map or secret damages the whole file. Entries gathered before it
        // stay in loaded, but callers clear or discard them once damage is set.
        for (const auto& [service, users] : all->items()) {
            if (!users.is_object()) {
                loaded.damage = damaged("unexpected content");
                return loaded;
            }
            for (const auto& [user, secret] : users.items()) {
                if (!secret.is_string()) {
                    loaded.damage = damaged("unexpected content");
                    return loaded;
                }
                loaded.entries[service][user] = secret.get<std::string>();
            }
        }
        return loaded;
    }

    Status set_aside() const {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        std::filesystem::path aside = file_;
        aside += ".damaged-" + std::to_string(seconds);
        if (::rename(file_.c_str(), aside.c_str()) != 0) {
            return fail(
                damaged("and could not be set aside: " + std::string(std::strerror(errno))));
        }
        // The set-aside copy may still hold secrets, so it is limited to the owner as well.
        restrict_to_owner(aside);
        return {};
    }

    Status save(const Entries& entries) const {
        // Starting from an empty object keeps "credentials" an object rather than null when no
        // entries remain.
        nlohmann::json all = nlohmann::json::object();
        for (const auto& [service, users] : entries) {
            for (const auto& [user, secret] : users) {
                all[service][user] = secret;
            }
        }
        const nlohmann::json document = {{"version", kFileFormatVersion}, {"credentials", all}};
        std::string text;
        try {
            // dump throws on a string that is not valid UTF-8; catching it here keeps any secret
            // text out of the message.
            text = document.dump(2);
        } catch (const nlohmann::json::exception&) {
            return fail("Cannot store the credential: a name or the secret is not valid UTF-8");
        }
        if (Status written = write_file_atomic(file_, text, 0600); !written) {
            return fail("Cannot store the credential: " + written.error());
        }
        return {};
    }

    std::filesystem::path file_;
    // A reference into the lock_for registry, shared with every store of the same normalised path.
    std::mutex& mutex_;
};

}  // namespace

std::shared_ptr<CredentialStore> make_file_credential_store(std::filesystem::path file) {
    return std::make_shared<FileCredentialStore>(std::move(file));
}

std::shared_ptr<CredentialStore> make_default_credential_store(
    std::filesystem::path fallback_file) {
    // The probe runs on every call, and any failure, whatever its reason, falls back to the file
    // store.
    if (auto secret_service = make_secret_service_credential_store(); secret_service) {
        return std::move(secret_service).value();
    }
    return make_file_credential_store(std::move(fallback_file));
}

}  // namespace kelvaran::platform
