#pragma once
// Key-value stores kept as JSON files in the application data folder. A store is loaded
// once per file and shared by every caller; its content is guarded by its own lock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "shell/args.hpp"

namespace tarsel::plugins {

class Store {
public:
    // `file` is resolved; `shown` is the page's name for it (messages). Reads the file.
    Store(std::string file, std::string shown, shell::Json defaults,
          std::optional<std::chrono::milliseconds> auto_save);

    std::pair<shell::Json, bool> get(const std::string& key) const;
    void set(const std::string& key, shell::Json value);
    bool has(const std::string& key) const;
    bool erase(const std::string& key);
    shell::Json keys() const;
    shell::Json values() const;
    shell::Json entries() const;  // [[key, value], …]
    std::size_t length() const;
    void clear();
    void reset();   // the defaults again
    void reload();  // from disk, over any unsaved change
    void save();

    const std::string& file() const { return file_; }
    std::optional<std::chrono::milliseconds> auto_save() const { return auto_save_; }

private:
    // The defaults overlaid with the file's members. A missing file is empty; a damaged one
    // (not JSON, not an object, nested absurdly deep) is moved aside as "<file>.corrupt".
    shell::Json read_locked() const;

    const std::string file_;
    const std::string shown_;
    const shell::Json defaults_;
    const std::optional<std::chrono::milliseconds> auto_save_;
    mutable std::mutex mutex_;
    shell::Json data_;
    // Held across taking the content and renaming the file, so two saves land in order.
    std::mutex save_mutex_;
};

class StoreRegistry {
public:
    // Stores live in `app_data` (nullopt: this system has no data folder; loads fail).
    explicit StoreRegistry(std::optional<std::string> app_data);
    ~StoreRegistry();  // saves what is still waiting to be saved
    StoreRegistry(const StoreRegistry&) = delete;
    StoreRegistry& operator=(const StoreRegistry&) = delete;

    // The store of `path` (relative to the data folder), loaded on first use. A second
    // load of the same file returns the first one's id; its options stay as they were.
    std::uint64_t load(const std::string& path, shell::Json defaults,
                       std::optional<std::chrono::milliseconds> auto_save);
    std::optional<std::uint64_t> find(const std::string& path) const;
    std::shared_ptr<Store> get(std::uint64_t rid) const;  // throws CommandError

    // After a change: saves the store once its delay has passed without another change.
    void changed(std::uint64_t rid);
    // Saves now every store whose delayed save is still waiting.
    void flush();

    // The resolved file for `path`; throws CommandError for an absolute path, "..", or a
    // place outside the data folder (through a link).
    std::string file_for(const std::string& path) const;

private:
    void run_saver();

    const std::optional<std::string> app_data_;
    mutable std::mutex mutex_;
    std::map<std::string, std::uint64_t> by_file_;
    std::map<std::uint64_t, std::shared_ptr<Store>> stores_;
    std::uint64_t next_rid_ = 1;

    std::mutex saver_mutex_;
    std::condition_variable saver_wake_;
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> due_;
    bool stopping_ = false;
    std::thread saver_;  // started by the first change that needs it
};

}  // namespace tarsel::plugins
