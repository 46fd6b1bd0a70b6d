#pragma once
// Change notification for watched files and folders: one inotify descriptor read by one
// thread of its own. Changes are gathered per watch and handed on as one batch once the
// watch's delay has passed without a further change.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarsel::plugins {

class FsWatcher {
public:
    // Called on the watcher's thread with the changed paths, each once, in first-seen order.
    using Sink = std::function<void(std::uint64_t id, std::vector<std::string> paths)>;
    // Whether a (resolved) path may be reported; folders it refuses are not entered either.
    using Filter = std::function<bool(std::string_view path)>;
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kDefaultMaxWatches = 256;

    FsWatcher(Sink sink, Filter filter, std::size_t max_watches = kDefaultMaxWatches);
    ~FsWatcher();
    FsWatcher(const FsWatcher&) = delete;
    FsWatcher& operator=(const FsWatcher&) = delete;

    // `paths` are resolved and exist. A file is watched through its folder, so a file
    // replaced by rename (as editors save) is still seen. With `recursive`, every folder
    // below a watched folder is watched too, including ones created later. Throws
    // CommandError (limit reached, system error); nothing stays watched then.
    std::uint64_t add(const std::vector<std::string>& paths, bool recursive,
                      std::chrono::milliseconds delay);
    // False when there is no such watch.
    bool remove(std::uint64_t id);

    struct Info {
        std::uint64_t id;
        Clock::time_point created;
    };
    std::vector<Info> list() const;

private:
    struct Subscription {
        std::uint64_t id;
        std::string only_name;  // a watched file in this folder; empty: the whole folder
        bool recursive;
    };
    struct Folder {
        std::string path;
        std::vector<Subscription> subscriptions;
    };
    struct Watch {
        std::vector<std::string> roots;
        std::chrono::milliseconds delay{};
        Clock::time_point created;
        std::set<int> descriptors;
        std::vector<std::string> pending;
        std::set<std::string, std::less<>> pending_set;
        Clock::time_point first_change, last_change;
    };
    using Batch = std::pair<std::uint64_t, std::vector<std::string>>;

    void run();
    void handle_events_locked(const char* buffer, std::size_t size);
    void note_locked(std::uint64_t id, const std::string& path);
    // 0 or the errno of inotify_add_watch.
    int subscribe_locked(std::uint64_t id, const std::string& folder, const std::string& only_name,
                         bool recursive);
    int add_tree_locked(std::uint64_t id, const std::string& root, bool report_content);
    void drop_tree_locked(std::uint64_t id, const std::string& root);
    void unsubscribe_locked(std::uint64_t id, int descriptor);
    std::vector<Batch> take_due_locked(Clock::time_point now, Clock::time_point& next_due);

    Sink sink_;
    Filter filter_;
    std::size_t max_watches_;
    int inotify_fd_ = -1;
    int wake_fd_ = -1;
    mutable std::mutex mutex_;
    std::map<int, Folder> folders_;  // by inotify watch descriptor
    std::map<std::uint64_t, Watch> watches_;
    std::uint64_t next_id_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarsel::plugins
