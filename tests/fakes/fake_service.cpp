/*
 * Lets a test script failures over a FakeServer's routes. route() wraps each route's normal
 * behaviour so that every request first asks scripted() for an override. answer_next,
 * answer_always and clear_scripts edit the overrides that scripted() reads, all under one mutex.
 */
#include "fakes/fake_service.hpp"

namespace kelvaran::testing {

void FakeService::answer_next(const std::string& method, const std::string& path,
                              std::vector<ScriptedAnswer> answers) {
    std::lock_guard lock(mutex_);
    // operator[] makes an empty entry for a new route. Answers are appended after any still
    // queued, so two calls play back in call order.
    auto& entry = overrides_[{method, path}];
    for (auto& answer : answers) {
        entry.next.push_back(std::move(answer));
    }
}

void FakeService::answer_always(const std::string& method, const std::string& path,
                                ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier always answer; answers still queued by answer_next go out first.
    overrides_[{method, path}].always = std::move(answer);
}

void FakeService::clear_scripts() {
    std::lock_guard lock(mutex_);
    overrides_.clear();
}

void FakeService::route(const std::string& method, const std::string& path,
                        FakeServer::Script behaviour) {
    server_.on(
        method, path,
        [this, method, path, behaviour = std::move(behaviour)](const RecordedRequest& request) {
            if (auto answer = scripted(method, path)) {
                return *answer;
            }
            return behaviour(request);
        });
}

std::optional<ScriptedAnswer> FakeService::scripted(const std::string& method,
                                                    const std::string& path) {
    std::lock_guard lock(mutex_);
    auto found = overrides_.find({method, path});
    if (found == overrides_.end()) {
        return std::nullopt;
    }
    // Queued answers go first, one per request, even when an always answer is set. Once the queue
    // is empty this yields `always`, which stays nullopt unless answer_always was called, so the
    // route's behaviour resumes.
    if (!found->second.next.empty()) {
        ScriptedAnswer answer = std::move(found->second.next.front());
        found->second.next.pop_front();
        return answer;
    }
    return found->second.always;
}

}  // namespace kelvaran::testing
