/*
 * Checks run_on_thread, which runs a body on a new thread with a given name and stack size and
 * returns a Status. The caller reads values captured by the body after the call returns, so the
 * body has finished by then. The tests read the thread's attributes from inside the body, and
 * check that exceptions and creation failures come back as errors naming their cause.
 */
#include "platform/thread.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace kelvaran::platform {
namespace {

using ::testing::HasSubstr;

TEST(Thread, RunsTheBodyWithTheStackAndNameAsked) {
    // 8 MiB is 8 × 1024 × 1024 bytes. The stack size read back may be rounded up, but it must stay
    // below one extra MiB.
    constexpr std::size_t kEightMiB = 8'388'608;
    std::size_t stack = 0;
    char name[32] = {};
    bool other_thread = false;
    const pthread_t caller = pthread_self();
    Status ran = run_on_thread({"kelvaran-context", kEightMiB}, [&] {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), name, sizeof name);
        other_thread = !pthread_equal(caller, pthread_self());
    });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_TRUE(other_thread);
    EXPECT_GE(stack, kEightMiB);
    EXPECT_LT(stack, kEightMiB + 1024 * 1024);
    EXPECT_STREQ(name, "kelvaran-contex");  // the system keeps 15 bytes
}

TEST(Thread, ExceptionsStopAtTheThreadsEdge) {
    // The error names the thread and carries the exception's what() text. A thrown value that is
    // not a std::exception gives "unknown exception".
    Status thrown = run_on_thread({"worker", 0}, [] { throw std::runtime_error("disk on fire"); });
    ASSERT_FALSE(thrown);
    EXPECT_THAT(thrown.error(), HasSubstr("worker"));
    EXPECT_THAT(thrown.error(), HasSubstr("disk on fire"));

    Status odd = run_on_thread({"worker", 0}, [] { throw 42; });
    ASSERT_FALSE(odd);
    EXPECT_THAT(odd.error(), HasSubstr("unknown exception"));
}

TEST(Thread, AThreadThatCannotBeCreatedIsAnErrorWithTheReason) {
    bool ran = false;
    // A 1-byte stack is refused with "Invalid argument", and a 2^50-byte stack fails at creation.
    // The shared flag shows the body ran in neither case.
    Status tiny = run_on_thread({"tiny", 1}, [&] { ran = true; });
    ASSERT_FALSE(tiny);
    EXPECT_THAT(tiny.error(), HasSubstr("Invalid argument"));

    Status huge = run_on_thread({"huge", std::size_t{1} << 50}, [&] { ran = true; });
    ASSERT_FALSE(huge);
    EXPECT_THAT(huge.error(), HasSubstr("could not be created"));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kelvaran::platform
