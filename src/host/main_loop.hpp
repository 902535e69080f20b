// The main thread's task loop of the browser host (the desktop host uses GTK's main loop instead):
// tasks posted from any thread run one at a time, in order, on the thread that called run().
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "utils/result.hpp"

namespace kelvaran::host {

class MainLoop {
  public:
    // Runs posted tasks until quit(); answers the exit code given to quit().
    int run();
    // Fails once the loop has ended.
    Status post(std::function<void()> task);
    void quit(int code);
    bool is_loop_thread() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::optional<int> exit_code_;
    bool ended_ = false;
    std::thread::id loop_thread_;
};

}  // namespace kelvaran::host
