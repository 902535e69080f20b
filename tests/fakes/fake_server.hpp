// A scripted HTTP(S) server on 127.0.0.1 with a port chosen by the system: per-route answers
// (status, headers, body, a delay, a stall in the middle of the body, a truncated body, a dropped
// connection) and a log of every request it saw. The fakes of the network's services build on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace kelvaran::testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> query;
    std::multimap<std::string, std::string> headers;  // names as sent
    std::string body;

    // The first header of that name, compared without regard to case; empty when absent.
    std::string header(const std::string& name) const;
};

struct ScriptedAnswer {
    int status = 200;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delay{0};         // waited before answering
    std::optional<std::size_t> stall_after;     // bytes sent before the stall
    std::chrono::milliseconds stall{0};         // how long the body stalls there
    std::optional<std::size_t> truncate_after;  // bytes sent before the connection is cut
    bool drop_connection = false;               // close without any answer

    static ScriptedAnswer json(int status, const nlohmann::json& body);
    static ScriptedAnswer text(int status, std::string body,
                               std::string content_type = "text/plain");
    static ScriptedAnswer redirect(int status, std::string location);
};

class FakeServer {
  public:
    struct TlsFiles {
        std::string certificate_pem_path;
        std::string private_key_pem_path;
    };
    using Script = std::function<ScriptedAnswer(const RecordedRequest&)>;

    explicit FakeServer(std::optional<TlsFiles> tls = std::nullopt);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // The same answer every time.
    void on(const std::string& method, const std::string& path, ScriptedAnswer answer);
    // Successive answers; the last one repeats.
    void on_sequence(const std::string& method, const std::string& path,
                     std::vector<ScriptedAnswer> answers);
    void on(const std::string& method, const std::string& path, Script script);

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" or "https://…".
    std::string base_url() const;
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    void clear_requests();

    // Stops listening: later connections are refused. Delays and stalls under way end early.
    void stop();

  private:
    ScriptedAnswer answer(const RecordedRequest& request);
    bool wait_unless_stopped(std::chrono::milliseconds duration);

    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    std::uint16_t port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable stopped_signal_;
    bool stopped_ = false;
    std::map<std::pair<std::string, std::string>, Script> scripts_;
    std::vector<RecordedRequest> log_;
};

}  // namespace kelvaran::testing
