/*
 * Resolves a host name and port to a list of distinct IPv4 and IPv6 addresses with getaddrinfo,
 * run on a detached thread so that the caller can stop waiting after a timeout. resolve() puts the
 * request into a shared Lookup, starts the thread and waits on its condition variable. The thread
 * stores run_getaddrinfo's answer and sets done under the mutex. A timed-out call returns an error
 * while the thread keeps running and later writes into a Lookup that nobody waits on.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/resolver.hpp"

namespace kelvaran::platform {
namespace {

// One look-up, shared by the caller and the thread that runs it: a caller that gives up only
// drops its share, and the thread finishes on memory that is still its own.
struct Lookup {
    std::string host;
    std::string port;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Result<std::vector<IpAddress>> answer = fail("");
};

std::string lookup_error(int rc, int saved_errno) {
    std::string text = "failed to look up address information: ";
    // With EAI_SYSTEM the reason is in errno, which is why the caller saves errno straight after
    // getaddrinfo, before anything else can change it.
    if (rc == EAI_SYSTEM) {
        return text + std::strerror(saved_errno);
    }
    return text + gai_strerror(rc);
}

Result<std::vector<IpAddress>> run_getaddrinfo(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is always decimal text, so AI_NUMERICSERV skips any service-name lookup;
    // SOCK_STREAM keeps one entry per address instead of one per socket type.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    const int saved_errno = errno;
    if (rc != 0) {
        return fail(lookup_error(rc, saved_errno));
    }
    std::vector<IpAddress> addresses;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        std::optional<IpAddress> address;
        // The length check keeps memcpy from reading past a shorter address, and entries of other
        // families are skipped. Copying into a local sockaddr avoids reading through a pointer
        // that may be misaligned.
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in v4{};
            std::memcpy(&v4, entry->ai_addr, sizeof v4);
            std::array<std::uint8_t, 4> bytes{};
            std::memcpy(bytes.data(), &v4.sin_addr, 4);
            address = IpAddress::v4(bytes);
        } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
            sockaddr_in6 v6{};
            std::memcpy(&v6, entry->ai_addr, sizeof v6);
            std::array<std::uint8_t, 16> bytes{};
            std::memcpy(bytes.data(), &v6.sin6_addr, 16);
            address = IpAddress::v6(bytes);
        }
        // Duplicates are dropped while the first-seen order is kept, e.g. the same IPv6 address
        // listed twice appears once.
        if (address && std::find(addresses.begin(), addresses.end(), *address) == addresses.end()) {
            addresses.push_back(*address);
        }
    }
    ::freeaddrinfo(list);
    if (addresses.empty()) {
        return fail("failed to look up address information: no addresses");
    }
    return addresses;
}

class SystemResolver final : public Resolver {
  public:
    Result<std::vector<IpAddress>> resolve(const std::string& host, std::uint16_t port,
                                           std::chrono::milliseconds timeout) override {
        // c_str() would end the name at an embedded NUL, so such a host is refused rather than
        // looked up under a shorter name.
        if (host.empty() || host.find('\0') != std::string::npos) {
            return fail("failed to look up address information: invalid host name");
        }
        auto lookup = std::make_shared<Lookup>();
        lookup->host = host;
        lookup->port = std::to_string(port);
        try {
            std::thread([lookup] {
                auto answer = run_getaddrinfo(lookup->host, lookup->port);
                std::lock_guard lock(lookup->mutex);
                lookup->answer = std::move(answer);
                lookup->done = true;
                lookup->finished.notify_all();
            }).detach();
        } catch (const std::system_error& error) {
            return fail(std::string("failed to look up address information: ") + error.what());
        }
        std::unique_lock lock(lookup->mutex);
        // The predicate covers a thread that finished before the wait began, and spurious wakeups;
        // the shared mutex makes answer and done visible together.
        if (!lookup->finished.wait_for(lock, timeout, [&] { return lookup->done; })) {
            return fail("failed to look up address information: timed out after " +
                        std::to_string(timeout.count()) + " ms");
        }
        return lookup->answer;
    }
};

}  // namespace

std::shared_ptr<Resolver> make_system_resolver() {
    return std::make_shared<SystemResolver>();
}

}  // namespace kelvaran::platform
