/*
 * Reads and writes the config folder's sign-in files. auth.json goes through read_json_file, which
 * treats a missing file as none and reports parse errors as text. Every writer of auth.json takes
 * one process-wide mutex, then writes a two-space pretty dump through replace_config_file.
 * update_auth_json_field reads the file again under that lock, so a change to one field lands on
 * the latest content. Login attempts are parsed entry by entry with strict types and written
 * atomically with mode 0600; audit lines are appended as one compact JSON object each.
 */
#include "auth/auth_store.hpp"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>

#include "config/manifest_owner.hpp"
#include "auth/profile_id.hpp"
#include "config/file_io.hpp"
#include "config/paths.hpp"
#include "platform/files.hpp"

namespace kelvaran {
namespace {

namespace fs = std::filesystem;

// Serialises every writer of auth.json, so a read-modify-write is never undone by another writer.
std::mutex& auth_json_mutex() {
    // Created on first use. It orders writers only within this process.
    static std::mutex mutex;
    return mutex;
}

// "Exists" as far as its metadata can be read.
bool file_exists(const fs::path& path) {
    std::error_code error;
    // The error_code overload does not throw. Metadata that cannot be read gives a status that
    // exists() rejects, so the file reads as absent.
    return fs::exists(fs::status(path, error));
}

Result<std::optional<nlohmann::json>> read_json_file(const fs::path& path) {
    if (!file_exists(path)) {
        return std::optional<nlohmann::json>();
    }
    auto text = read_text_file(path);
    if (!text) {
        return fail(text.error());
    }
    try {
        // parse throws on invalid JSON, an empty file included; the message becomes the error
        // text.
        return std::optional<nlohmann::json>(nlohmann::json::parse(*text));
    } catch (const std::exception& error) {
        return fail(std::string(error.what()));
    }
}

Result<std::string> pretty(const nlohmann::json& value) {
    try {
        // dump can throw on strings that are not valid UTF-8; the message is returned as the error
        // instead.
        return value.dump(2);
    } catch (const std::exception& error) {
        return fail(std::string(error.what()));
    }
}

Status write_auth_object(const fs::path& path, const nlohmann::json& object) {
    auto text = pretty(object);
    if (!text) {
        return fail(text.error());
    }
    return replace_config_file(path, *text);
}

Result<AttemptsEntry> attempts_entry(const std::string& key, const nlohmann::json& value) {
    const auto where = [&](const char* field) {
        // Messages take the form "auth_attempts.json: bob.count".
        return "auth_attempts.json: " + key + "." + field;
    };
    if (!value.is_object()) {
        return fail("auth_attempts.json: entry " + key + " is not an object");
    }
    AttemptsEntry entry;
    const auto count = value.find("count");
    if (count == value.end()) {
        return fail(where("count") + ": missing field");
    }
    // A plain non-negative integer is parsed as unsigned, so 5 passes, while -1, 5.0 or anything
    // above 4294967295 is rejected.
    if (!count->is_number_unsigned() ||
        count->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        return fail(where("count") + ": not an unsigned 32-bit integer");
    }
    entry.count = count->get<std::uint32_t>();
    const auto last = value.find("last_attempt");
    if (last == value.end()) {
        return fail(where("last_attempt") + ": missing field");
    }
    if (!last->is_number_unsigned()) {
        return fail(where("last_attempt") + ": not an unsigned integer");
    }
    entry.last_attempt = last->get<std::uint64_t>();
    const auto locked = value.find("locked_until");
    // An absent or null locked_until leaves the entry unlocked.
    if (locked != value.end() && !locked->is_null()) {
        if (!locked->is_number_unsigned()) {
            return fail(where("locked_until") + ": not an unsigned integer or null");
        }
        entry.locked_until = locked->get<std::uint64_t>();
    }
    return entry;
}

}  // namespace

Result<std::optional<nlohmann::json>> read_auth_json() {
    auto path = auth_json_path();
    if (!path) {
        return fail(path.error());
    }
    return read_json_file(*path);
}

Status update_auth_json_field(const std::string& key, nlohmann::json value) {
    auto path = auth_json_path();
    if (!path) {
        return fail(path.error());
    }
    std::lock_guard lock(auth_json_mutex());
    auto content = read_json_file(*path);
    if (!content) {
        return fail(content.error());
    }
    // A missing file or non-object content gives success with nothing written, so a removed
    // auth.json is never created again here.
    if (!*content || !(*content)->is_object()) {
        return {};
    }
    (**content)[key] = std::move(value);
    return write_auth_object(*path, **content);
}

Status save_auth_json(const std::string& profile_name, const std::string& profile_id,
                      const std::optional<std::string>& skin_gender, bool reauth_required) {
    // A cache path that cannot be resolved skips the forgetting step without failing the sign-in.
    // This step runs before the writers' lock is taken.
    if (auto cache = manifest_cache_path()) {
        forget_foreign_manifest(*cache, profile_name);
    }
    // The whole file is replaced, so keys not listed here are dropped.
    const nlohmann::json object = {
        {"kind", "kelvaran"},
        {"profileName", profile_name},
        {"profileId", profile_id},
        {"skinGender", skin_gender ? nlohmann::json(*skin_gender) : nlohmann::json(nullptr)},
        {"reauthRequired", reauth_required},
    };
    auto path = auth_json_path();
    if (!path) {
        return fail(path.error());
    }
    std::lock_guard lock(auth_json_mutex());
    return write_auth_object(*path, object);
}

Status remove_auth_json() {
    auto path = auth_json_path();
    if (!path) {
        return fail(path.error());
    }
    std::lock_guard lock(auth_json_mutex());
    std::error_code error;
    // With an error_code, removing a missing file sets no error, so a missing file is success.
    fs::remove(*path, error);
    if (error) {
        return fail("Could not remove " + path->string() + ": " + error.message());
    }
    return {};
}

Result<std::optional<StoredProfile>> load_stored_profile() {
    auto content = read_auth_json();
    if (!content) {
        return fail(content.error());
    }
    if (!*content) {
        return std::optional<StoredProfile>();
    }
    const nlohmann::json& value = **content;
    if (value.is_object()) {
        const auto name = value.find("profileName");
        if (name != value.end() && name->is_string()) {
            std::optional<std::string> candidate;
            if (const auto id = value.find("profileId"); id != value.end() && id->is_string()) {
                candidate = id->get<std::string>();
            }
            auto profile_name = name->get<std::string>();
            // A missing or non-string profileId passes none to normalize_profile_id, together with
            // the name.
            auto profile_id = normalize_profile_id(candidate, profile_name);
            return std::optional<StoredProfile>(
                StoredProfile{std::move(profile_name), std::move(profile_id)});
        }
    }
    // Reached for content that is not an object, or that has no string profileName.
    return fail("Missing profileName in auth.json");
}

std::optional<std::string> stored_profile_name() {
    auto content = read_auth_json();
    if (!content || !*content || !(*content)->is_object()) {
        return std::nullopt;
    }
    const auto name = (*content)->find("profileName");
    if (name == (*content)->end() || !name->is_string()) {
        return std::nullopt;
    }
    return name->get<std::string>();
}

Result<LoginAttempts> read_login_attempts() {
    auto path = auth_attempts_path();
    if (!path) {
        return fail(path.error());
    }
    auto content = read_json_file(*path);
    if (!content) {
        return fail(content.error());
    }
    LoginAttempts attempts;
    if (!*content) {
        return attempts;
    }
    if (!(*content)->is_object()) {
        return fail("auth_attempts.json: not a JSON object");
    }
    for (const auto& [key, value] : (*content)->items()) {
        auto entry = attempts_entry(key, value);
        if (!entry) {
            return fail(entry.error());
        }
        // Keys are taken as written in the file; duplicates in the text have already been merged
        // by the parser.
        attempts.emplace(key, *entry);
    }
    return attempts;
}

Status write_login_attempts(const LoginAttempts& attempts) {
    auto path = auth_attempts_path();
    if (!path) {
        return fail(path.error());
    }
    // ordered_json keeps insertion order, and the std::map is walked in key order, so the file
    // lists accounts sorted.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, entry] : attempts) {
        object[key] = {
            {"count", entry.count},
            {"last_attempt", entry.last_attempt},
            {"locked_until", entry.locked_until ? nlohmann::ordered_json(*entry.locked_until)
                                                : nlohmann::ordered_json(nullptr)},
        };
    }
    std::string text;
    try {
        text = object.dump(2);
    } catch (const std::exception& error) {
        return fail(std::string(error.what()));
    }
    // This file is written without the auth.json lock; its ACL is restricted only after the atomic
    // write has succeeded.
    auto written = platform::write_file_atomic(*path, text, 0600);
    if (!written) {
        return written;
    }
    platform::restrict_file_acl(*path);
    return {};
}

Result<fs::path> auth_audit_path() {
    auto dir = config_dir();
    if (!dir) {
        return fail(dir.error());
    }
    return *dir / "auth_audit.log";
}

Status append_auth_audit(std::string_view username, bool success,
                         const std::optional<std::string>& error_type, std::uint64_t now) {
    auto path = auth_audit_path();
    if (!path) {
        return fail(path.error());
    }
    nlohmann::ordered_json line = {
        {"timestamp", now},
        {"username", std::string(username)},
        {"success", success},
        {"error_type",
         error_type ? nlohmann::ordered_json(*error_type) : nlohmann::ordered_json(nullptr)},
    };
    std::string text;
    try {
        text = line.dump() + "\n";
    } catch (const std::exception& error) {
        return fail(std::string(error.what()));
    }
    // Opened in append mode on each call. The ACL is restricted after opening and before the line
    // is written.
    std::ofstream file(*path, std::ios::binary | std::ios::app);
    if (!file) {
        return fail("Could not open " + path->string() + ": " + std::strerror(errno));
    }
    platform::restrict_file_acl(*path);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    // The stream state after flush catches a failed write or flush; errno then supplies the
    // system's text.
    if (!file) {
        return fail("Could not write " + path->string() + ": " + std::strerror(errno));
    }
    return {};
}

}  // namespace kelvaran
