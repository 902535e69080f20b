// The credential store on the desktop's Secret Service (GNOME Keyring, KWallet...) via libsecret.
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/credential_checks.hpp"
#include "platform/credential_store.hpp"
#include "platform/known_folders.hpp"

namespace kelvaran::platform {
namespace {

// Schema name stored items carry; lookups match it together with the service and user attributes.
constexpr const char* kSchemaName = "com.kelvaran.launcher.Credential";

const SecretSchema* credential_schema() {
    // Built once under the static initialisation rule; the nullptr entry ends the attribute list
    // for libsecret.
    static const SecretSchema schema = [] {
        SecretSchema built{};
        built.name = kSchemaName;
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        built.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        built.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return &schema;
}

// Takes the message of a GError and frees it.
std::string take_message(GError* error) {
    // Accepts null, for a call that failed without setting an error; the text is then "unknown
    // error".
    std::string message =
        error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) {
        g_error_free(error);
    }
    return message;
}

// Runs `call` with a cancellable that is cancelled once `limit` has passed, so that no call to
// the bus waits longer than that. An error text when the watchdog cannot be started.
template <class Call>
Status with_time_limit(std::chrono::milliseconds limit, Call&& call) {
    // Shared by reference with the watchdog thread and unreferenced only after join(), so the
    // watchdog never touches a freed object.
    GCancellable* cancellable = g_cancellable_new();
    std::mutex mutex;
    std::condition_variable finished_signal;
    bool finished = false;
    std::thread watchdog;
    try {
        watchdog = std::thread([&] {
            std::unique_lock lock(mutex);
            // Wakes early once finished is set, so only a real time-out cancels. Example: with a
            // limit of 2000 ms and a call that takes 300 ms, the watchdog returns after 300 ms
            // without cancelling.
            if (!finished_signal.wait_for(lock, limit, [&] { return finished; })) {
                g_cancellable_cancel(cancellable);
            }
        });
    } catch (const std::system_error& error) {
        // The thread could not be created, so call never runs and the cancellable is released
        // here.
        g_object_unref(cancellable);
        return fail(std::string("Secret Service: ") + error.what());
    }
    // A cancelled call reports through its own GError in the caller's variables; the returned
    // Status tells only whether the watchdog could run.
    call(cancellable);
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    finished_signal.notify_all();
    watchdog.join();
    g_object_unref(cancellable);
    return {};
}

class Attributes {
  public:
    // The table stores pointers, not copies: service and user must outlive the object, which each
    // method builds from its own parameters and drops before returning.
    Attributes(const std::string& service, const std::string& user)
        : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table_, const_cast<char*>("service"),
                            const_cast<char*>(service.c_str()));
        g_hash_table_insert(table_, const_cast<char*>("user"), const_cast<char*>(user.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* get() const { return table_; }

  private:
    GHashTable* table_;
};

class SecretServiceStore final : public CredentialStore {
  public:
    Result<std::optional<std::string>> read(const std::string& service,
                                            const std::string& user) override {
        // The key is checked before any traffic on the bus.
        if (Status key = credentials::check_key(service, user); !key) {
            return fail(key.error());
        }
        Attributes attributes(service, user);
        gchar* secret = nullptr;
        GError* error = nullptr;
        Status bounded = with_time_limit(kSecretServiceCallLimit, [&](GCancellable* cancellable) {
            secret = secret_password_lookupv_sync(credential_schema(), attributes.get(),
                                                  cancellable, &error);
        });
        if (!bounded) {
            return fail(bounded.error());
        }
        if (error != nullptr) {
            return fail("Secret Service: " + take_message(error));
        }
        // No error and no secret means no item matched: the result is an empty optional, not an
        // error.
        if (secret == nullptr) {
            return std::optional<std::string>();
        }
        std::optional<std::string> value(secret);
        // The secret is copied into the result before libsecret's own free function releases it.
        secret_password_free(secret);
        return value;
    }

    Status write(const std::string& service, const std::string& user,
                 const std::string& secret) override {
        if (Status key = credentials::check_key(service, user); !key) {
            return key;
        }
        if (Status checked = credentials::check_secret(secret); !checked) {
            return checked;
        }
        Attributes attributes(service, user);
        // Label shown in keyring tools; user "admin" and service "git" give "admin.git".
        const std::string label = user + "." + service;
        gboolean stored = FALSE;
        GError* error = nullptr;
        Status bounded = with_time_limit(kSecretServiceCallLimit, [&](GCancellable* cancellable) {
            stored = secret_password_storev_sync(credential_schema(), attributes.get(),
                                                 SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 secret.c_str(), cancellable, &error);
        });
        if (!bounded) {
            return bounded;
        }
        // A false result with no error set still fails, and take_message() then reports "unknown
        // error".
        if (!stored || error != nullptr) {
            return fail("Secret Service: could not store the credential for " + user + ": " +
                        take_message(error));
        }
        return {};
    }

    Status remove(const std::string& service, const std::string& user) override {
        if (Status key = credentials::check_key(service, user); !key) {
            return key;
        }
        Attributes attributes(service, user);
        gboolean removed = FALSE;
        GError* error = nullptr;
        Status bounded = with_time_limit(kSecretServiceCallLimit, [&](GCancellable* cancellable) {
            removed = secret_password_clearv_sync(credential_schema(), attributes.get(),
                                                  cancellable, &error);
        });
        if (!bounded) {
            return bounded;
        }
        if (error != nullptr) {
            return fail("Secret Service: " + take_message(error));
        }
        // Clearing nothing is reported as a missing entry rather than as success.
        if (!removed) {
            return fail(credentials::missing_entry(service, user));
        }
        return {};
    }

    std::string describe() const override { return "Secret Service"; }
};

// GLib would start a bus of its own (dbus-launch) when no address is known: never do that.
bool session_bus_known() {
    // A non-empty address is taken as given. Otherwise the per-user socket $XDG_RUNTIME_DIR/bus
    // must exist and be a socket.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or relative runtime folder counts as no bus.
    if (runtime == nullptr || runtime[0] != '/') {
        return false;
    }
    struct stat info {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

Result<std::shared_ptr<CredentialStore>> make_secret_service_credential_store(
    std::chrono::milliseconds probe_limit) {
    // Without a known bus no call to GLib is made, so no bus gets started.
    if (!session_bus_known()) {
        return fail("Secret Service: no session bus");
    }
    std::string problem;
    // Probe: the bus connection and an opened Secret Service session must both come up within
    // probe_limit before a store is handed out. Later calls each get kSecretServiceCallLimit
    // instead.
    Status bounded = with_time_limit(probe_limit, [&](GCancellable* cancellable) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
        if (bus == nullptr) {
            problem = take_message(error);
            return;
        }
        // The shared connection would otherwise end this program when the bus goes away.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
        SecretService* service =
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
        if (service == nullptr) {
            problem = take_message(error);
            return;
        }
        g_object_unref(service);
    });
    if (!bounded) {
        return fail(bounded.error());
    }
    // A failure inside the probe is carried out through problem, because the watchdog's Status
    // reports only whether it could run.
    if (!problem.empty()) {
        return fail("Secret Service: " + problem);
    }
    return std::shared_ptr<CredentialStore>(std::make_shared<SecretServiceStore>());
}

}  // namespace kelvaran::platform
