/*
 * Carries events from the native core to the page as script calls. emit builds the script on the
 * calling thread and posts it to the main thread. There it is delivered at once if the page is
 * ready and a deliverer is set, or else queued until page_ready flushes the queue in order.
 * page_unloaded resets readiness, clears listener bookkeeping and runs the unload observers. One
 * mutex guards all shared state.
 */
#include "shell/event_hub.hpp"

#include <cstdio>

#include "shell/executors.hpp"

namespace tarsel::shell {

std::string EventHub::dispatch_script(const std::string& event, const Json& payload) {
    // Both values are JSON text, which is also valid script; nothing else is spliced in.
    const auto dump = [](const Json& v) {
        // Compact output without ASCII escaping. Invalid UTF-8 in a string is replaced rather than
        // thrown, so a bad payload cannot abort delivery.
        return v.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    return "window.__TARSEL_IPC__&&window.__TARSEL_IPC__.__dispatch(" + dump(Json(event)) + "," +
           dump(payload) + ")";
}

void EventHub::set_deliver(Deliver deliver) {
    std::lock_guard lock(mutex_);
    deliver_ = std::move(deliver);
}

void EventHub::emit(const std::string& event, const Json& payload) {
    post_to_main([this, script = dispatch_script(event, payload)]() mutable {
        deliver_on_main(std::move(script));
    });
}

void EventHub::deliver_on_main(std::string script) {
    Deliver deliver;
    {
        std::lock_guard lock(mutex_);
        if (!ready_ || !deliver_) {
            // The queue is capped at kMaxQueued, so the 1025th held event pushes out the oldest
            // one.
            if (queued_.size() == kMaxQueued) {
                queued_.pop_front();
                std::fprintf(stderr, "[ipc] event queue full; the oldest event was dropped\n");
            }
            queued_.push_back(std::move(script));
            return;
        }
        deliver = deliver_;
    }
    // The deliverer is copied and called outside the lock, so it may call back into the hub
    // without deadlock.
    deliver(script);
}

void EventHub::page_ready() {
    std::deque<std::string> pending;
    Deliver deliver;
    {
        std::lock_guard lock(mutex_);
        // Without a way to deliver yet, keep holding events rather than dropping them.
        if (!deliver_) return;
        ready_ = true;
        // Swapping empties the queue under the lock, and the held scripts are then delivered in
        // arrival order outside it.
        pending.swap(queued_);
        deliver = deliver_;
    }
    for (const auto& script : pending) deliver(script);
}

void EventHub::page_unloaded() {
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(mutex_);
        ready_ = false;
        listeners_.clear();
        // Observers are copied and run outside the lock, and they stay registered across pages.
        // Events emitted after this point are queued again until the next page_ready.
        observers = unload_observers_;
    }
    for (const auto& observer : observers) observer();
}

void EventHub::on_page_unloaded(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    unload_observers_.push_back(std::move(observer));
}

std::uint64_t EventHub::add_listener(const std::string& event) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, so an id from an earlier page is not handed out again.
    std::uint64_t id = next_listener_++;
    listeners_[event].insert(id);
    return id;
}

void EventHub::remove_listener(const std::string& event, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    it->second.erase(id);
    // An event with no ids left is erased, so has_listener reports only events that still have a
    // listener.
    if (it->second.empty()) listeners_.erase(it);
}

bool EventHub::has_listener(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return listeners_.contains(event);
}

}  // namespace tarsel::shell
