/*
 * Keeps the name-to-command table and the shared answer state behind Reply. Copies of a Reply
 * share one State, so the first answer from any copy is delivered. If none came, the destructor
 * that runs when the last copy goes fails the call.
 */
#include "shell/command_registry.hpp"

#include <mutex>

namespace tarsel::shell {

struct Reply::State {
    explicit State(std::function<void(CallOutcome)> d) : done(std::move(d)) {}
    ~State() {
        if (!answered) done(CallError{"internal error: the command ended without an answer"});
    }
    std::mutex mutex;
    bool answered = false;
    std::function<void(CallOutcome)> done;
};

Reply::Reply(std::function<void(CallOutcome)> done)
    : state_(std::make_shared<State>(std::move(done))) {}

void Reply::operator()(CallOutcome outcome) const {
    {
        std::lock_guard lock(state_->mutex);
        // The flag is set under the lock, but done runs outside it, so a slow or reentrant done
        // cannot block other copies. A second answer returns here.
        if (state_->answered) return;
        state_->answered = true;
    }
    state_->done(std::move(outcome));
}

void CommandRegistry::add(const std::string& name, CommandKind kind, CommandDecoder decode) {
    commands_.insert_or_assign(name, Command{kind, std::move(decode), {}});
}

void CommandRegistry::add_deferred(const std::string& name, DeferredDecoder decode) {
    commands_.insert_or_assign(name, Command{CommandKind::Deferred, {}, std::move(decode)});
}

const Command* CommandRegistry::find(const std::string& name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace tarsel::shell
