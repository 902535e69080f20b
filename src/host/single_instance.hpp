// The single-instance guard: a per-user lock and Unix socket in the runtime folder. The first
// start holds the lock and listens; a later start hands its arguments and working folder over
// and is told to exit with status 0. Only connections from the same user are heard.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "utils/result.hpp"

namespace kelvaran::host {

using SecondInstanceCallback =
    std::function<void(std::vector<std::string> args, std::string working_dir)>;

class SingleInstanceGuard {
  public:
    virtual ~SingleInstanceGuard() = default;
};

struct SingleInstanceOutcome {
    std::shared_ptr<SingleInstanceGuard> guard;  // set for the first instance
    bool handed_over = false;                    // a running instance was told of this start
};

// `name` is the application identifier; `folder` the runtime folder that holds the lock and socket.
// The callback runs on the guard's listener thread.
Result<SingleInstanceOutcome> acquire_single_instance(const std::string& name,
                                                      const std::filesystem::path& folder,
                                                      const std::vector<std::string>& args,
                                                      const std::string& working_dir,
                                                      SecondInstanceCallback on_second_instance);

}  // namespace kelvaran::host
