// What the account session's asynchronous operations run on: the session's context (credential
// store, clock, sleeper) and a pool that takes their blocking work (HTTP exchanges, credential
// store reads and writes) off the asynchronous workers. The dispatcher hands in the runtime's
// blocking pool; tests may run everything on the calling thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "auth/credentials.hpp"
#include "utils/result.hpp"

namespace kelvaran {

class BlockingPool {
  public:
    virtual ~BlockingPool() = default;
    // Runs `work` to its end and waits for it; the text of the failure when it ended without
    // finishing (it threw, or the pool could not run it).
    virtual Status run(std::function<void()> work) = 0;
};

// Runs the work on the calling thread, catching what it throws.
BlockingPool& calling_thread_pool();

struct AuthRuntime {
    const AuthContext& context;
    BlockingPool& pool;
};

// The value of `work` run on the pool, or the text of why the task gave none.
template <class F>
Result<std::invoke_result_t<F&>> run_blocking(BlockingPool& pool, F work) {
    using T = std::invoke_result_t<F&>;
    std::optional<T> value;
    auto ran = pool.run([&] { value.emplace(work()); });
    if (!ran) {
        return fail(ran.error());
    }
    if (!value) {
        return fail("the blocking task ended without a result");
    }
    return std::move(*value);
}

}  // namespace kelvaran
