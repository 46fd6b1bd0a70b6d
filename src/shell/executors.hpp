#pragma once
// Where command work runs: one serial command thread, a fixed worker pool, an elastic
// pool for calls that block, and the GTK main thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarsel::shell {

using Task = std::function<void()>;

// Runs tasks one at a time, in the order they were posted, on threads of its own.
// With `max_threads` 1 it is the serial command thread; with more, a worker pool.
// With `elastic`, a thread is added whenever every thread is busy (up to max_threads),
// and threads idle for `idle_ms` exit, so blocked calls never starve new ones.
class ThreadPool {
public:
    struct Options {
        const char* name;
        std::size_t min_threads = 1;
        std::size_t max_threads = 1;
        bool elastic = false;
        int idle_ms = 10000;
    };
    explicit ThreadPool(Options options);
    ~ThreadPool();  // finishes the queued tasks, then joins
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(Task task);
    std::size_t thread_count() const;

private:
    void spawn_locked();
    void run(std::size_t index);

    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::vector<std::thread> threads_;
    std::vector<std::thread> finished_;  // exited elastic threads, joined later
    std::size_t live_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// The pools the bridge uses; created once by the application.
struct Executors {
    ThreadPool command{{"tarsel-cmd", 1, 1, false, 0}};
    ThreadPool workers{{"tarsel-work", 2, 4, false, 0}};
    ThreadPool blocking{{"tarsel-block", 0, 1024, true, 10000}};
};

// GLib priorities for post_to_main: what the page waits on at once, and the bulk (large
// byte replies), which yields to input and to the other sources of the main loop, so a
// small call made meanwhile is not queued behind a stack of them; GTK's redraw
// (G_PRIORITY_HIGH_IDLE + 20) still comes after it.
inline constexpr int kMainPriority = 0;        // G_PRIORITY_DEFAULT
inline constexpr int kMainBulkPriority = 110;  // after G_PRIORITY_HIGH_IDLE, before redraw

// Runs `task` on the GTK main thread (from any thread).
void post_to_main(Task task, int priority = kMainPriority);

}  // namespace tarsel::shell
