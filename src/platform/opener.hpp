// Opening URLs, folders and files with the user's default handler.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "utils/result.hpp"

namespace kelvaran::platform {

class Opener {
public:
    virtual ~Opener() = default;
    // Hands the target to the default handler; returns once the handler has been started.
    virtual Status open(const std::string& target) = 0;
};

// xdg-open with the target as its one argument (never through a shell).
std::shared_ptr<Opener> make_system_opener();

// Records what it was asked to open, for tests; fails with `failure` when that is set.
class RecordingOpener final : public Opener {
public:
    Status open(const std::string& target) override;
    std::vector<std::string> opened() const;
    void fail_with(std::string failure);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::string failure_;
};

}  // namespace kelvaran::platform
