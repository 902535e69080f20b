/*
 * Implements the one-shot answer channel. Every Responder copy points at one shared Channel, and
 * its atomic flag lets only the first deliver reach the sink, whichever thread calls. When the
 * last copy is destroyed, the channel's destructor attempts a rejection, which gets through only
 * if nothing was answered before.
 */
#include "main/invocation.hpp"

#include <atomic>
#include <utility>

namespace kelvaran {

struct Responder::Channel {
    Channel(std::string command_name, AnswerSink answer_sink)
        : command(std::move(command_name)), sink(std::move(answer_sink)) {}

    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    ~Channel() { deliver(Answer::Kind::rejected, unanswered_rejection_text(command)); }

    bool deliver(Answer::Kind kind, nlohmann::json value) {
        // exchange returns the old value, so of two racing calls exactly one sees false and
        // delivers.
        if (used.exchange(true, std::memory_order_acq_rel)) {
            return false;
        }
        if (sink) {
            try {
                sink(Answer{kind, std::move(value)});
            } catch (...) {
                // The host failed to carry the answer; the channel is used up either way and
                // nothing the command does can repair the host's transport.
            }
        }
        return true;
    }

    const std::string command;
    const AnswerSink sink;
    std::atomic<bool> used{false};
};

Responder::Responder(std::string command, AnswerSink sink)
    : channel_(std::make_shared<Channel>(std::move(command), std::move(sink))) {}

bool Responder::resolve(nlohmann::json value) const {
    // A moved-from responder has no channel: it delivers nothing and answers false, while
    // answered() counts it as answered.
    return channel_ && channel_->deliver(Answer::Kind::resolved, std::move(value));
}

bool Responder::reject(nlohmann::json value) const {
    return channel_ && channel_->deliver(Answer::Kind::rejected, std::move(value));
}

bool Responder::answered() const {
    return !channel_ || channel_->used.load(std::memory_order_acquire);
}

std::string unanswered_rejection_text(std::string_view command) {
    std::string text = "INTERNAL_ERROR: command ";
    text.append(command);
    text.append(" ended without an answer");
    return text;
}

}  // namespace kelvaran
