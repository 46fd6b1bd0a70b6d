#pragma once
// How much memory file reads may hold at once. Each read reserves its file's size before
// loading it and keeps the reservation until its result has been handed on; a read that
// does not fit waits for others to finish, for a bounded time and in a bounded queue, and
// then fails with a message instead of growing the process without limit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarsel::plugins {

class FsReadBudget {
public:
    struct Limits {
        std::uint64_t bytes = 512ull << 20;
        std::size_t max_waiting = 64;
        std::chrono::milliseconds max_wait{60'000};
    };
    // Held while the memory is in use; the reservation ends when the last copy goes.
    using Lease = std::shared_ptr<const void>;

    FsReadBudget() : FsReadBudget(Limits{}) {}
    explicit FsReadBudget(Limits limits);

    // Reserves `bytes` for reading `shown`, waiting while other reads hold the budget. A read
    // larger than the whole budget runs once nothing else holds any. Throws CommandError
    // when the queue is full or the wait runs out.
    Lease reserve(std::uint64_t bytes, const std::string& shown);

    std::uint64_t in_use() const;
    std::size_t waiting() const;

private:
    struct State;
    std::shared_ptr<State> state_;  // shared with the leases, which may outlive the budget
};

}  // namespace tarsel::plugins
