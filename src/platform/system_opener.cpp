/*
 * Opens a target with xdg-open, passed as its only argument, with stdin and stdout sent to null.
 * open() waits up to the given limit for the child. An exit within the limit is judged by its
 * status, and xdg_open_failure turns a failing code into a message. A child still running at the
 * limit is handed to a detached thread that waits on it, and the call reports success.
 * make_system_opener builds the opener with a chosen limit or with kHandlerStartLimit.
 */
#include <system_error>
#include <thread>

#include "platform/process.hpp"
#include "platform/system_opener.hpp"

namespace kelvaran::platform {
namespace {

// xdg-open's documented exit codes.
std::string xdg_open_failure(const ExitStatus& status) {
    // Codes 1 to 4 get their own message; any other code, or a status with no code, falls through
    // to describe().
    if (status.code) {
        switch (*status.code) {
            case 1:
                return "xdg-open refused its arguments";
            case 2:
                return "the file to open does not exist";
            case 3:
                return "no program to open it was found";
            case 4:
                return "the program to open it failed";
            default:
                break;
        }
    }
    return "xdg-open ended with " + status.describe();
}

class XdgOpener final : public Opener {
  public:
    explicit XdgOpener(std::chrono::milliseconds limit) : limit_(limit) {}

    Status open(const std::string& target) override {
        if (target.empty()) {
            return fail("Nothing to open");
        }
        // xdg-open would read a leading dash as one of its own options.
        if (target.front() == '-') {
            return fail("Cannot open a target that begins with '-'");
        }
        SpawnOptions options;
        options.program = "xdg-open";
        options.arguments = {target};
        options.stdin_mode = Stdio::null;
        options.stdout_mode = Stdio::null;
        auto child = spawn(options);
        if (!child) {
            return fail("Could not open it: " + child.error());
        }
        // An error means waiting itself failed; an empty value means the child was still running
        // when the limit passed; otherwise it holds the exit status.
        auto ended = child->wait_for(limit_);
        if (!ended) {
            return fail("Could not open it: " + ended.error());
        }
        if (!*ended) {
            reap_in_background(std::move(*child));
            return {};
        }
        if (!(*ended)->success()) {
            return fail("Could not open it: " + xdg_open_failure(**ended));
        }
        return {};
    }

  private:
    static void reap_in_background(Child child) {
        try {
            // The Child is moved into the lambda, so the detached thread owns it and waits on it
            // after open() has returned.
            std::thread([child = std::move(child)]() mutable { (void)child.wait(); }).detach();
        } catch (const std::system_error&) {
            // Without a thread the process stays unreaped until this program ends; harmless.
        }
    }

    std::chrono::milliseconds limit_;
};

}  // namespace

std::shared_ptr<Opener> make_system_opener(std::chrono::milliseconds handler_start_limit) {
    return std::make_shared<XdgOpener>(handler_start_limit);
}

std::shared_ptr<Opener> make_system_opener() {
    return make_system_opener(kHandlerStartLimit);
}

}  // namespace kelvaran::platform
