/*
 * Wraps an httplib server, plain or TLS, so that tests script answers per exact method and path
 * and read back every request. The constructor installs one handler for all paths of six methods,
 * binds a free loopback port, starts the listening thread and waits for it to run. Each request is
 * logged under mutex_, looked up in scripts_, and then shaped on its way out: an optional delay, a
 * dropped connection, a single stall in the body or a cut after some bytes. stop() raises stopped_
 * and wakes every waiting delay or stall before it stops the server and joins the thread.
 */
#include "fakes/fake_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>

namespace kelvaran::testing {
namespace {

// The four-iterator std::equal fails on different lengths, so "Authorization" and "authorization"
// match but "Auth" does not.
bool same_name(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// Headers sit in a multimap sorted case-sensitively, so when several names differ only in case,
// the one sorting first is returned.
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) {
            return value;
        }
    }
    return {};
}

ScriptedAnswer ScriptedAnswer::json(int status, const nlohmann::json& body) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = body.dump();
    return answer;
}

ScriptedAnswer ScriptedAnswer::text(int status, std::string body, std::string content_type) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.content_type = std::move(content_type);
    return answer;
}

ScriptedAnswer ScriptedAnswer::redirect(int status, std::string location) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.content_type = "text/plain";
    answer.headers.emplace_back("Location", std::move(location));
    return answer;
}

FakeServer::FakeServer(std::optional<TlsFiles> tls) : tls_(tls.has_value()) {
    if (tls) {
        server_ = std::make_unique<httplib::SSLServer>(tls->certificate_pem_path.c_str(),
                                                       tls->private_key_pem_path.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) {
        throw std::runtime_error(
            "the fake server could not be set up (certificate or key unusable)");
    }
    // Every delayed or stalled answer keeps one of these 16 worker threads busy while it waits.
    server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // One request per connection: a kept-alive connection would hold stop() for seconds.
    server_->set_keep_alive_max_count(1);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.path = request.path;
        for (const auto& [key, value] : request.params) {
            recorded.query.emplace(key, value);
        }
        for (const auto& [key, value] : request.headers) {
            recorded.headers.emplace(key, value);
        }
        recorded.body = request.body;
        {
            std::lock_guard lock(mutex_);
            log_.push_back(recorded);
        }
        ScriptedAnswer scripted = answer(recorded);
        // A delay cut short by stop() becomes a dropped connection, never a late answer.
        if (scripted.delay.count() > 0 && !wait_unless_stopped(scripted.delay)) {
            scripted.drop_connection = true;
        }
        if (scripted.drop_connection) {
            // An empty provider that fails at once: the connection closes without an answer.
            response.set_content_provider(
                1, "text/plain",
                [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        response.status = scripted.status;
        for (const auto& [name, value] : scripted.headers) {
            response.set_header(name, value);
        }
        // Without a stall or a cut, the whole body is sent at once.
        if (!scripted.stall_after && !scripted.truncate_after) {
            response.set_content(scripted.body, scripted.content_type);
            return;
        }
        auto body = std::make_shared<std::string>(std::move(scripted.body));
        // A missing position becomes size + 1, which the offset never reaches; with a 10-byte
        // body, stall_after 4 and truncate_after 7, the first call writes bytes 0–3, the call at
        // offset 4 waits once and writes 4–6, and the call at 7 returns false, closing the
        // connection.
        const std::size_t stall_at = scripted.stall_after.value_or(body->size() + 1);
        const std::size_t cut_at = scripted.truncate_after.value_or(body->size() + 1);
        const auto stall = scripted.stall;
        // Shared between the provider's calls, so the stall happens only once even when the
        // provider is called again at the same offset.
        auto stalled = std::make_shared<std::atomic<bool>>(false);
        response.set_content_provider(
            body->size(), scripted.content_type.c_str(),
            [this, body, stall_at, cut_at, stall, stalled](std::size_t offset, std::size_t,
                                                           httplib::DataSink& sink) {
                if (offset >= cut_at) {
                    return false;
                }
                if (offset >= stall_at && !stalled->exchange(true)) {
                    // A stop() during the stall ends the body there.
                    if (!wait_unless_stopped(stall)) {
                        return false;
                    }
                }
                std::size_t end = body->size();
                if (offset < stall_at) {
                    end = std::min(end, stall_at);
                }
                if (offset < cut_at) {
                    end = std::min(end, cut_at);
                }
                return sink.write(body->data() + offset, end - offset);
            });
    };
    // Every path matches here, so the real routing is the lookup in scripts_; an unscripted route
    // answers 404.
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Patch(".*", handler);
    server_->Delete(".*", handler);
    server_->Options(".*", handler);
    // Port 0 is never a valid answer, so zero or below means binding failed.
    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        throw std::runtime_error("the fake server could not listen on 127.0.0.1");
    }
    port_ = static_cast<std::uint16_t>(port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the listening loop has started would leave that loop running for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // If the loop does not start within 5 seconds, the constructor returns anyway.
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }}

FakeServer::~FakeServer() {
    stop();
}

void FakeServer::on(const std::string& method, const std::string& path, ScriptedAnswer answer) {
    on(method, path, [answer](const RecordedRequest&) { return answer; });
}

void FakeServer::on_sequence(const std::string& method, const std::string& path,
                             std::vector<ScriptedAnswer> answers) {
    if (answers.empty()) {
        throw std::invalid_argument("on_sequence needs at least one answer");
    }
    // For three answers, requests 1–3 get answers 0–2 and every later request gets answer 2; the
    // empty check keeps size() - 1 from wrapping round.
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    auto list = std::make_shared<std::vector<ScriptedAnswer>>(std::move(answers));
    on(method, path, [next, list](const RecordedRequest&) {
        const std::size_t index = std::min(next->fetch_add(1), list->size() - 1);
        return (*list)[index];
    });
}

// Registering the same method and path again replaces the earlier script.
void FakeServer::on(const std::string& method, const std::string& path, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[{method, path}] = std::move(script);
}

std::string FakeServer::base_url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Compares the path only; query parameters are not part of it.
std::vector<RecordedRequest> FakeServer::requests_to(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> matching;
    std::copy_if(log_.begin(), log_.end(), std::back_inserter(matching),
                 [&](const RecordedRequest& request) { return request.path == path; });
    return matching;
}

void FakeServer::clear_requests() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

// The flag is set under the lock so only the first call goes on; waiters are woken before
// server_->stop() so that pending delays and stalls end instead of holding worker threads.
void FakeServer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
    }
    stopped_signal_.notify_all();
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// The script is copied out and run after the lock is released, so a script that itself calls on()
// or requests() does not wait on mutex_.
ScriptedAnswer FakeServer::answer(const RecordedRequest& request) {
    Script script;
    {
        std::lock_guard lock(mutex_);
        auto found = scripts_.find({request.method, request.path});
        if (found == scripts_.end()) {
            return ScriptedAnswer::json(404, {{"error", "NOT_FOUND"}});
        }
        script = found->second;
    }
    return script(request);
}

// True when the whole duration passed; false at once if stop() has already run, or as soon as it
// runs during the wait.
bool FakeServer::wait_unless_stopped(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !stopped_signal_.wait_for(lock, duration, [this] { return stopped_; });
}

}  // namespace kelvaran::testing
