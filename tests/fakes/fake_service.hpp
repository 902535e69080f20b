// A fake of one of the network's services: a FakeServer whose routes have a normal behaviour that
// a test can override, for the next few requests or until it clears its scripts, to make the
// service fail (an error status, a delay, a stall, a cut body, a dropped connection).
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_server.hpp"

namespace kelvaran::testing {

class FakeService {
  public:
    explicit FakeService(std::optional<FakeServer::TlsFiles> tls) : server_(std::move(tls)) {}
    virtual ~FakeService() = default;
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    FakeServer& server() { return server_; }
    const FakeServer& server() const { return server_; }

    // The next requests to the route get these answers, one each, before its behaviour resumes.
    void answer_next(const std::string& method, const std::string& path,
                     std::vector<ScriptedAnswer> answers);
    // Every request to the route gets this answer until clear_scripts().
    void answer_always(const std::string& method, const std::string& path, ScriptedAnswer answer);
    void clear_scripts();

  protected:
    // The normal behaviour of a route (routes without one answer 404).
    void route(const std::string& method, const std::string& path, FakeServer::Script behaviour);

  private:
    struct Override {
        std::deque<ScriptedAnswer> next;
        std::optional<ScriptedAnswer> always;
    };
    std::optional<ScriptedAnswer> scripted(const std::string& method, const std::string& path);

    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Override> overrides_;
    FakeServer server_;  // last: stops (and so stops calling the scripts) before the rest goes
};

}  // namespace kelvaran::testing
