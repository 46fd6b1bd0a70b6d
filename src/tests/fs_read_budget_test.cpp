/*
 * Tests FsReadBudget, which admits reads against a shared byte budget. A reservation returns a
 * Lease that holds its bytes until reset or destroyed, requests that do not fit wait in a queue
 * bounded in length and time, and in_use() and waiting() report the current state. Each test holds
 * one lease from the main thread, parks other threads behind it, and polls waiting() until they
 * are all queued. It then releases the lease and checks what follows, with wait_until keeping a
 * failed run from hanging.
 */
#include "plugins/fs_read_budget.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host_test_support.hpp"

namespace tarsel::plugins {
namespace {

using namespace std::chrono_literals;

// Waits for a condition another thread brings about; the test fails rather than hangs.
template <class Probe>
void wait_until(Probe probe) {
    // Ten seconds is far above any expected wait, so only a condition that never comes true trips
    // the deadline.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!probe()) {
        // ASSERT_LT returns from this helper on failure, which ends the loop; the test is then
        // marked failed.
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "timed out";
        std::this_thread::yield();
    }
}

TEST(FsReadBudget, ConcurrentReadsWaitTheirTurnAndNeverHoldMoreThanTheBudget) {
    // 60 of the 100 bytes are held below, so each 50-byte reader needs 110 and must queue; 30
    // readers stay under max_waiting of 64.
    FsReadBudget budget({.bytes = 100, .max_waiting = 64, .max_wait = 60s});
    std::atomic<std::uint64_t> peak{0};
    std::atomic<int> done{0};
    FsReadBudget::Lease first = budget.reserve(60, "first");
    std::vector<std::thread> readers;
    for (int i = 0; i < 30; ++i) {
        readers.emplace_back([&] {
            FsReadBudget::Lease lease = budget.reserve(50, "file");
            // in_use() is read while this reader's lease is held, so the largest value seen is the
            // highest total the readers observed.
            std::uint64_t seen = budget.in_use();
            std::uint64_t old = peak.load();
            // A lock-free maximum: compare_exchange_weak reloads `old` on failure, and the loop
            // stops once any thread has stored a value at least as large.
            while (seen > old && !peak.compare_exchange_weak(old, seen)) {
            }
            std::this_thread::yield();
            ++done;
        });
    }
    wait_until([&] { return budget.waiting() == 30; });
    EXPECT_EQ(done.load(), 0) << "no read fits beside the first one";
    // Freeing the 60 bytes lets two 50-byte leases fit at once; each lease ends when its lambda
    // returns, which makes room for the next reader.
    first.reset();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(done.load(), 30);
    EXPECT_LE(peak.load(), 100u);
    EXPECT_EQ(budget.in_use(), 0u);
}

TEST(FsReadBudget, AReadLargerThanTheBudgetRunsAlone) {
    FsReadBudget budget({.bytes = 100, .max_waiting = 4, .max_wait = 60s});
    FsReadBudget::Lease small = budget.reserve(1, "small");
    std::atomic<bool> got{false};
    std::thread large([&] {
        // 1000 bytes can never fit in a budget of 100, so the test expects this request to wait
        // until nothing else is held and then run alone.
        FsReadBudget::Lease lease = budget.reserve(1000, "large");
        got = true;
    });
    wait_until([&] { return budget.waiting() == 1; });
    EXPECT_FALSE(got.load());
    small.reset();
    large.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(budget.in_use(), 0u);
}

TEST(FsReadBudget, WaitingIsBoundedInTimeAndInNumber) {
    FsReadBudget budget({.bytes = 100, .max_waiting = 1, .max_wait = 50ms});
    FsReadBudget::Lease held = budget.reserve(100, "held");
    // The hold fills the whole budget and max_wait is 50 ms, so this request waits and then fails;
    // both the budget and the held amount are under one MiB, hence the 0 in the message.
    const std::string late = test::error_of([&] { budget.reserve(1, "/home/u/late.txt"); });
    EXPECT_EQ(late,
              "cannot read \"/home/u/late.txt\": other reads did not finish in time (0 MiB of "
              "files are being read at once); try again when they are done");

    // A long max_wait with a single waiting slot separates the count limit from the time limit:
    // the waiter takes the slot, and the next request is refused at once instead of timing out.
    FsReadBudget queue({.bytes = 100, .max_waiting = 1, .max_wait = 60s});
    FsReadBudget::Lease full = queue.reserve(100, "held");
    std::thread waiter([&] { EXPECT_NO_THROW(queue.reserve(1, "waiter")); });
    wait_until([&] { return queue.waiting() == 1; });
    const std::string refused = test::error_of([&] { queue.reserve(1, "/home/u/third.txt"); });
    EXPECT_NE(refused.find("cannot read \"/home/u/third.txt\": too many reads are waiting"),
              std::string::npos)
        << refused;
    full.reset();
    waiter.join();
}

}  // namespace
}  // namespace tarsel::plugins
