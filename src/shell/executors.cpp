#include "shell/executors.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdio>

#include <glib.h>

namespace tarsel::shell {

ThreadPool::ThreadPool(Options options) : options_(options) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < options_.min_threads; ++i) spawn_locked();
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // A task still running may post more work, which can start a new thread: join until
    // no thread is left, not just the ones there were when stopping began.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        if (threads.empty()) break;
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
    std::lock_guard lock(mutex_);
    for (auto& t : finished_)
        if (t.joinable()) t.join();
}

void ThreadPool::spawn_locked() {
    std::size_t index = threads_.size();
    ++live_;
    threads_.emplace_back([this, index] { run(index); });
}

std::size_t ThreadPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return live_;
}

void ThreadPool::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        // Grow when no thread is free to take the new task.
        if ((live_ == 0 || idle_ < queue_.size()) && live_ < options_.max_threads) spawn_locked();
        for (auto& t : finished_)
            if (t.joinable()) t.join();
        finished_.clear();
    }
    wake_.notify_one();
}

void ThreadPool::run(std::size_t index) {
    char name[16];
    std::snprintf(name, sizeof name, "%.10s-%zu", options_.name, index);
    pthread_setname_np(pthread_self(), name);
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        bool timed_out = false;
        if (options_.elastic) {
            timed_out = !wake_.wait_for(lock, std::chrono::milliseconds(options_.idle_ms),
                                        [&] { return stopping_ || !queue_.empty(); });
        } else {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        }
        --idle_;
        if (queue_.empty() && (stopping_ || (timed_out && live_ > options_.min_threads))) break;
        if (queue_.empty()) continue;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // Tasks report their own errors; a stray exception must not kill the pool.
            std::fprintf(stderr, "[ipc] %s: a task ended with an uncaught exception\n",
                         options_.name);
        }
        lock.lock();
    }
    --live_;
    if (!stopping_) {
        // Hand our own std::thread to the pool so that it is joined, not leaked.
        for (auto it = threads_.begin(); it != threads_.end(); ++it) {
            if (it->get_id() == std::this_thread::get_id()) {
                finished_.push_back(std::move(*it));
                threads_.erase(it);
                break;
            }
        }
    }
}

void post_to_main(Task task, int priority) {
    GMainContext* main_context = g_main_context_default();
    if (g_main_context_is_owner(main_context)) {
        task();
        return;
    }
    // Queued even when the main context is free at this moment (before the main loop starts,
    // after it ends): g_main_context_invoke would then run the task on the calling thread.
    auto* heap = new Task(std::move(task));  // owned by the source below
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, priority);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<Task*>(data); });
    g_source_attach(source, main_context);
    g_source_unref(source);
}

}  // namespace tarsel::shell
