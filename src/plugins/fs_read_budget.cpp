/*
 * Tracks bytes reserved by concurrent file reads in one shared State guarded by a mutex; reserve()
 * either adds to the total at once or waits on a condition variable that each released lease
 * signals, and it gives up when the queue of waiters is full or the wait times out.
 */
#include "plugins/fs_read_budget.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "shell/command_error.hpp"

namespace tarsel::plugins {

struct FsReadBudget::State {
    Limits limits;
    mutable std::mutex mutex;
    std::condition_variable freed;
    std::uint64_t used = 0;
    std::size_t waiting = 0;
};

FsReadBudget::FsReadBudget(Limits limits) : state_(std::make_shared<State>()) {
    state_->limits = limits;
}

FsReadBudget::Lease FsReadBudget::reserve(std::uint64_t bytes, const std::string& shown) {
    State& s = *state_;
    // Clamping lets an oversized read fit exactly when nothing else is reserved: with a 512 MiB
    // budget a 1 GiB file reserves 512 MiB and needs used to be 0.
    const std::uint64_t need = std::min(bytes, s.limits.bytes);
    std::unique_lock lock(s.mutex);
    const auto fits = [&] { return s.used + need <= s.limits.bytes; };
    if (!fits()) {
        const auto busy = [&](const char* why) {
            return shell::CommandError(
                "cannot read \"" + shown + "\": " + why + " (" + std::to_string(s.used >> 20) +
                " MiB of files are being read at once); try again when they are done");
        };
        if (s.waiting >= s.limits.max_waiting) throw busy("too many reads are waiting");
        ++s.waiting;
        // The predicate is checked again after each wake-up, and the call returns false only when
        // max_wait ends with the read still not fitting.
        const bool got = s.freed.wait_for(lock, s.limits.max_wait, fits);
        --s.waiting;
        if (!got) throw busy("other reads did not finish in time");
    }
    s.used += need;
    // The deleter holds its own copy of state_, so the State outlives the budget while a lease
    // remains; it notifies after unlocking.
    return Lease(static_cast<const void*>(state_.get()), [state = state_, need](const void*) {
        {
            std::lock_guard guard(state->mutex);
            state->used -= need;
        }
        state->freed.notify_all();
    });
}

std::uint64_t FsReadBudget::in_use() const {
    std::lock_guard lock(state_->mutex);
    return state_->used;
}

std::size_t FsReadBudget::waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting;
}

}  // namespace tarsel::plugins
