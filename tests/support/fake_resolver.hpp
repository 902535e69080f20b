// A table-driven resolver: host -> addresses, anything else fails. Counts the look-ups.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/resolver.hpp"

namespace kelvaran::testing {

// Every call is counted, so tests can compare lookups() before and after a check to tell whether
// this resolver was asked.
class FakeResolver final : public platform::Resolver {
public:
    // Parses every address text up front and stores the list under the host. A repeated host
    // replaces its earlier list.
    void add(const std::string& host, std::vector<std::string> addresses) {
        std::lock_guard lock(mutex_);
        std::vector<platform::IpAddress> parsed;
        for (const auto& text : addresses) {
            parsed.push_back(*platform::IpAddress::parse(text));
        }
        table_[host] = std::move(parsed);
    }

    Result<std::vector<platform::IpAddress>> resolve(const std::string& host, std::uint16_t,
                                                     std::chrono::milliseconds) override {
        // The counter is raised before the lock and before the look-up, so calls that fail are
        // counted too.
        ++lookups_;
        std::lock_guard lock(mutex_);
        auto found = table_.find(host);
        // An unknown host and a host added with an empty list fail the same way; the port and
        // timeout are ignored.
        if (found == table_.end() || found->second.empty()) {
            return fail("failed to look up address information: Name or service not known");
        }
        return found->second;
    }

    int lookups() const { return lookups_; }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<platform::IpAddress>> table_;
    // Atomic so lookups() can be read without taking the mutex.
    std::atomic<int> lookups_{0};
};

}  // namespace kelvaran::testing
