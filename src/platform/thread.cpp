/*
 * Runs a function on a newly created pthread with an optional name and stack size, then joins it,
 * so the call is synchronous. The ThreadStart lives on the caller's stack and reaches thread_main
 * by pointer; the join keeps it alive until the thread ends. Any exception from the body is turned
 * into text in ThreadStart, and run_on_thread reports it as an error.
 */
#include "platform/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

namespace kelvaran::platform {
namespace {

constexpr std::size_t kMaxThreadNameBytes = 15;  // the kernel keeps 16 bytes with the NUL

struct ThreadStart {
    std::string name;
    std::function<void()> body;
    std::string error;
};

void* thread_main(void* argument) {
    auto* start = static_cast<ThreadStart*>(argument);
    if (!start->name.empty()) {
        // A longer name makes pthread_setname_np fail, hence the cut; its result is ignored, so a
        // thread that could not be named still runs the body.
        pthread_setname_np(pthread_self(), start->name.substr(0, kMaxThreadNameBytes).c_str());
    }
    // Exceptions are caught here because one leaving the thread's start routine could not reach
    // the caller.
    try {
        start->body();
    } catch (const std::exception& exception) {
        start->error = std::string("failed: ") + exception.what();
    } catch (...) {
        start->error = "failed with an unknown exception";
    }
    return nullptr;
}

std::string label(const ThreadOptions& options) {
    return options.name.empty() ? std::string("Thread") : "Thread " + options.name;
}

}  // namespace

Status run_on_thread(const ThreadOptions& options, std::function<void()> body) {
    ThreadStart start{options.name, std::move(body), {}};
    pthread_attr_t attributes;
    if (int rc = pthread_attr_init(&attributes); rc != 0) {
        return fail(label(options) + " could not be created: " + std::strerror(rc));
    }
    if (options.stack_bytes != 0) {
        if (int rc = pthread_attr_setstacksize(&attributes, options.stack_bytes); rc != 0) {
            pthread_attr_destroy(&attributes);
            return fail(label(options) + " could not be created with a stack of " +
                        std::to_string(options.stack_bytes) + " bytes: " + std::strerror(rc));
        }
    }
    pthread_t thread;
    const int rc = pthread_create(&thread, &attributes, thread_main, &start);
    // The attributes are needed only by pthread_create, so they are destroyed whether or not it
    // succeeded.
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        return fail(label(options) + " could not be created: " + std::strerror(rc));
    }
    if (int joined = pthread_join(thread, nullptr); joined != 0) {
        return fail(label(options) + " could not be joined: " + std::strerror(joined));
    }
    if (!start.error.empty()) {
        return fail(label(options) + " " + start.error);
    }
    return {};
}

}  // namespace kelvaran::platform
