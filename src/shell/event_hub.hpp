#pragma once
// Events from the native core to the page. Until the page says it is ready, events are
// held back (a start-up folder must not be lost), then delivered in order.
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/args.hpp"

namespace tarsel::shell {

class EventHub {
public:
    // Delivers one script to the page (on the main thread).
    using Deliver = std::function<void(const std::string& script)>;
    static constexpr std::size_t kMaxQueued = 1024;

    void set_deliver(Deliver deliver);

    // From any thread.
    void emit(const std::string& event, const Json& payload);

    // Main thread: the page installed its listeners / a new page is loading.
    void page_ready();
    void page_unloaded();
    // Work tied to one page's life (file watches) ends when the page goes.
    void on_page_unloaded(std::function<void()> observer);

    // Native bookkeeping of the page's listeners (the page keeps the handlers).
    std::uint64_t add_listener(const std::string& event);
    void remove_listener(const std::string& event, std::uint64_t id);
    bool has_listener(const std::string& event) const;

    // The script that calls the page's dispatcher; exposed for tests.
    static std::string dispatch_script(const std::string& event, const Json& payload);

private:
    void deliver_on_main(std::string script);

    mutable std::mutex mutex_;
    Deliver deliver_;
    bool ready_ = false;
    std::deque<std::string> queued_;
    std::map<std::string, std::set<std::uint64_t>> listeners_;
    std::uint64_t next_listener_ = 1;
    std::vector<std::function<void()>> unload_observers_;
};

}  // namespace tarsel::shell
