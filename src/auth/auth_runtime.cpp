/*
 * Provides a BlockingPool that runs work inline on the caller's thread and turns anything it
 * throws into a failed Status.
 */
#include "auth/auth_runtime.hpp"

#include <exception>

namespace kelvaran {
namespace {

class CallingThreadPool final : public BlockingPool {
  public:
    Status run(std::function<void()> work) override {
        try {
            work();
            return {};
        } catch (const std::exception& error) {
            return fail(std::string("the blocking task failed: ") + error.what());
        } catch (...) {
            return fail("the blocking task failed");
        }
    }
};

}  // namespace

BlockingPool& calling_thread_pool() {
    static CallingThreadPool pool;
    return pool;
}

}  // namespace kelvaran
