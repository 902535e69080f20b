// The credential store: secrets kept by service and user name (the account name), e.g. the
// session token under service "kelvaran" and user "alice". Secrets never appear in an error text.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "utils/result.hpp"

namespace kelvaran::platform {

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    // The secret, nothing when there is no entry, or an error text when the store failed.
    virtual Result<std::optional<std::string>> read(const std::string& service,
                                                    const std::string& user) = 0;
    // Creates or replaces the entry.
    virtual Status write(const std::string& service, const std::string& user,
                         const std::string& secret) = 0;
    // Deletes the entry; a missing entry is an error too (callers may ignore it).
    virtual Status remove(const std::string& service, const std::string& user) = 0;
    // Which store this is, for the log ("Secret Service", "file /path", "memory").
    virtual std::string describe() const = 0;
};

// The Secret Service when one answers within kSecretServiceProbeLimit (never waiting longer, and
// never starting a session bus), else the file store at `fallback_file`. Probes once per call.
std::shared_ptr<CredentialStore> make_default_credential_store(std::filesystem::path fallback_file);

inline constexpr std::chrono::milliseconds kSecretServiceProbeLimit{3'000};
// Longest wait for one Secret Service call (an unlock prompt may be showing).
inline constexpr std::chrono::milliseconds kSecretServiceCallLimit{60'000};

// The Secret Service (libsecret), or an error text when none answers within `probe_limit`.
Result<std::shared_ptr<CredentialStore>> make_secret_service_credential_store(
    std::chrono::milliseconds probe_limit = kSecretServiceProbeLimit);

// One JSON file of this user: created with mode 0600 in a folder of mode 0700, replaced
// atomically, writers in this process serialised. A damaged file reads as an error naming the
// file; the next write sets it aside as `<file>.damaged-<unix seconds>` and starts afresh.
std::shared_ptr<CredentialStore> make_file_credential_store(std::filesystem::path file);

// Keeps entries in memory, for tests.
class MemoryCredentialStore final : public CredentialStore {
  public:
    Result<std::optional<std::string>> read(const std::string& service,
                                            const std::string& user) override;
    Status write(const std::string& service, const std::string& user,
                 const std::string& secret) override;
    Status remove(const std::string& service, const std::string& user) override;
    std::string describe() const override { return "memory"; }

  private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
};

}  // namespace kelvaran::platform
