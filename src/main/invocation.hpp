// One command invocation from a page: the command name, its JSON arguments, the calling
// window's label and the one-shot responder through which its single answer goes back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvaran {

// What the page's pending call receives: a resolution or a rejection, each with a JSON value.
struct Answer {
    enum class Kind { resolved, rejected };
    Kind kind;
    nlohmann::json value;

    bool operator==(const Answer&) const = default;
};

// Hands an answer to the host, which carries it back to the page. Called once, from any thread.
using AnswerSink = std::function<void(Answer)>;

// The one-shot answer channel of an invocation. Copies share one channel; it can be used from any
// thread and delivers at most one answer: the first resolve or reject wins, later ones are ignored.
// When the last copy goes away unanswered (a bug, or a task abandoned on its way), the page is sent
// the rejection of `unanswered_rejection_text` so that it never waits forever.
class Responder {
  public:
    Responder(std::string command, AnswerSink sink);

    // Each answers whether this call delivered the answer (false once the channel has been used).
    bool resolve(nlohmann::json value) const;
    bool reject(nlohmann::json value) const;
    bool answered() const;

  private:
    struct Channel;
    std::shared_ptr<Channel> channel_;
};

// The rejection sent for an invocation that was dropped without an answer.
std::string unanswered_rejection_text(std::string_view command);

struct Invocation {
    std::string command;
    nlohmann::json args;  // an object whose member names are the argument keys
    std::string window_label;
    Responder responder;
};

}  // namespace kelvaran
