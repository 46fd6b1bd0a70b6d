#include "shell/executors.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include <glib.h>

namespace tarsel::shell {
namespace {

using namespace std::chrono_literals;

// Polls `done` until it holds or `limit` passes; returns its last value.
template <typename F>
bool eventually(F done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ThreadPool, ElasticPoolGrowsForBlockedTasksUpToItsCapAndShrinksWhenIdle) {
    ThreadPool pool({"grow", 1, 6, true, 50});
    std::latch release(1);
    std::atomic<int> running{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < 8; ++i) {
        pool.post([&] {
            ++running;
            release.wait();
            --running;
            ++finished;
        });
    }
    ASSERT_TRUE(eventually([&] { return running == 6; }));
    EXPECT_EQ(pool.thread_count(), 6u);
    std::this_thread::sleep_for(100ms);  // longer than idle_ms: busy threads must not exit
    EXPECT_EQ(running, 6) << "the cap holds the last two tasks back";
    EXPECT_EQ(pool.thread_count(), 6u);

    release.count_down();
    ASSERT_TRUE(eventually([&] { return finished == 8; }));
    EXPECT_TRUE(eventually([&] { return pool.thread_count() == 1; }))
        << "idle threads above min_threads exit; " << pool.thread_count() << " left";

    // Grows again after shrinking.
    std::promise<void> ran;
    pool.post([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

TEST(ThreadPool, ElasticPoolWithNoMinimumStartsEmptyAndEndsEmpty) {
    ThreadPool pool({"empty", 0, 4, true, 30});
    EXPECT_EQ(pool.thread_count(), 0u);
    std::promise<void> ran;
    pool.post([&] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(eventually([&] { return pool.thread_count() == 0; }));
}

TEST(ThreadPool, DestructorFinishesQueuedTasks) {
    struct Case {
        ThreadPool::Options options;
    };
    const Case cases[] = {
        {{"serial", 1, 1, false, 0}},
        {{"workers", 2, 4, false, 0}},
        {{"elastic", 0, 3, true, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.name);
        std::atomic<int> done{0};
        {
            ThreadPool pool(c.options);
            // The first task is still running when the destructor starts, and then queues
            // one more: follow-up work belongs to the queue as well.
            pool.post([&] {
                std::this_thread::sleep_for(30ms);
                pool.post([&] { ++done; });
            });
            for (int i = 0; i < 200; ++i) pool.post([&] { ++done; });
        }
        EXPECT_EQ(done, 201);
    }
}

TEST(ThreadPool, ThrowingTaskDoesNotKillThePool) {
    ThreadPool pool({"throws", 1, 1, false, 0});
    std::promise<std::thread::id> before;
    std::promise<std::thread::id> after;
    pool.post([&] { before.set_value(std::this_thread::get_id()); });
    pool.post([] { throw std::runtime_error("stray"); });
    pool.post([] { throw 42; });
    pool.post([&] { after.set_value(std::this_thread::get_id()); });
    auto later = after.get_future();
    ASSERT_EQ(later.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(later.get(), before.get_future().get()) << "the same thread carries on";
    EXPECT_EQ(pool.thread_count(), 1u);
}

TEST(PostToMain, RunsOnTheThreadThatTurnsTheMainLoop) {
    // Nobody owns the main context here, as before the main loop starts or after it ends:
    // the task must still wait for the main thread rather than run on the poster's.
    std::atomic<std::thread::id> ran_on{};
    std::thread([&] { post_to_main([&] { ran_on = std::this_thread::get_id(); }); }).join();
    EXPECT_EQ(ran_on.load(), std::thread::id());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ran_on.load() == std::thread::id() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(ran_on.load(), std::this_thread::get_id());

    // On the thread that owns the main context the task runs at once.
    ASSERT_TRUE(g_main_context_acquire(nullptr));
    bool ran = false;
    post_to_main([&] { ran = true; });
    g_main_context_release(nullptr);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tarsel::shell
