/*
 * Test double for Opener that records each target in order under a mutex. Once fail_with() sets a
 * non-empty text, open() returns that text and records nothing.
 */
#include "platform/opener.hpp"

namespace kelvaran::platform {

Status RecordingOpener::open(const std::string& target) {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) {
        return fail(failure_);
    }
    opened_.push_back(target);
    return {};
}

std::vector<std::string> RecordingOpener::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

void RecordingOpener::fail_with(std::string failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
}

}  // namespace kelvaran::platform
