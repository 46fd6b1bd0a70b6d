/*
 * Implements the stores and their registry. A Store keeps a JSON object in memory under `mutex_`.
 * It fills that object from its file at construction and on reload, and save writes it atomically,
 * with `save_mutex_` keeping saves and reloads in order. The registry turns a relative path into a
 * resolved file inside the data folder and maps that file to one rid and one shared Store.
 * changed() records a due time per rid and lazily starts one saver thread. The saver sleeps until
 * the earliest due time and saves outside its lock. flush() and the destructor save whatever is
 * still pending.
 */
#include "plugins/store_state.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "plugins/fs_io.hpp"
#include "plugins/fs_scope.hpp"
#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

using shell::CommandError;
using shell::Json;
using shell::os_error_text;

// Deeper files are treated as damaged: copying and writing a value recurse once per level.
constexpr int kMaxNesting = 512;

// Adds quotes for messages only; the text is not escaped.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Counts bracket depth outside string literals, skipping the character after a backslash, and
// stops as soon as the depth passes `max`. For example, `{"a":["[["]}` reaches depth 2, because
// the brackets inside the string are ignored. With 512, a text of 513 nested openings is refused
// before it is parsed.
bool nesting_within(std::string_view text, int max) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Moves a damaged file to "<file>.corrupt" (or ".corrupt.N"), never over an earlier one.
void keep_aside(const std::string& file, const std::string& shown) {
    // Holds the last error so the final message can name it.
    int err = 0;
    // Tries ".corrupt", then ".corrupt.1" through ".corrupt.99", and throws once all of them are
    // taken.
    for (int i = 0; i < 100; ++i) {
        const std::string target = file + ".corrupt" + (i ? "." + std::to_string(i) : "");
        // RENAME_NOREPLACE fails with EEXIST instead of overwriting, which moves the loop on to
        // the next name.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            std::fprintf(stderr, "[store] %s was damaged; kept as %s\n", file.c_str(),
                         target.c_str());
            return;
        }
        err = errno;
        // EINVAL or ENOSYS means the kernel or file system does not support the no-replace flag.
        if (err == EINVAL || err == ENOSYS) {
            // A file system without no-replace renames: a hard link refuses to replace too.
            if (::link(file.c_str(), target.c_str()) == 0) {
                ::unlink(file.c_str());
                return;
            }
            err = errno;
        }
        // Any error other than an existing target ends the attempts at once.
        if (err != EEXIST) break;
    }
    throw CommandError("the store " + quoted(shown) +
                       " is damaged and cannot be moved aside: " + os_error_text(err));
}

}  // namespace

// Defaults that are not an object are replaced by an empty object, so `data_` always starts as an
// object.
Store::Store(std::string file, std::string shown, Json defaults,
             std::optional<std::chrono::milliseconds> auto_save)
    : file_(std::move(file)),
      shown_(std::move(shown)),
      defaults_(defaults.is_object() ? std::move(defaults) : Json::object()),
      auto_save_(auto_save) {
    std::lock_guard lock(mutex_);
    data_ = read_locked();
}

// The caller must hold `mutex_`. stat tells a missing file, which yields the defaults, apart from
// one that cannot be read, which throws. File members override defaults, and defaults the file
// lacks are added: defaults {"a":1,"b":2} with file {"b":3,"c":4} give {"a":1,"b":3,"c":4}.
Json Store::read_locked() const {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) {
        if (errno == ENOENT) return defaults_;
        throw CommandError("cannot read the store " + quoted(shown_) + ": " + os_error_text(errno));
    }
    const std::vector<std::uint8_t> bytes = fs_read_file(file_, shown_);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Parsing without exceptions yields a discarded value on bad JSON, and a text that nests too
    // deeply is never parsed.
    Json parsed = nesting_within(text, kMaxNesting) ? Json::parse(text, nullptr, false)
                                                    : Json(Json::value_t::discarded);
    // A damaged file is moved aside and the defaults are used. If it cannot be moved, keep_aside
    // throws and construction fails.
    if (parsed.is_discarded() || !parsed.is_object()) {
        keep_aside(file_, shown_);
        return defaults_;
    }
    Json merged = defaults_;
    for (auto& [key, value] : parsed.items()) merged[key] = std::move(value);
    return merged;
}

// Returns a copy, so the caller keeps no reference into `data_` after the lock is released.
std::pair<Json, bool> Store::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = data_.find(key);
    if (it == data_.end()) return {Json(), false};
    return {*it, true};
}

void Store::set(const std::string& key, Json value) {
    std::lock_guard lock(mutex_);
    data_[key] = std::move(value);
}

bool Store::has(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return data_.contains(key);
}

bool Store::erase(const std::string& key) {
    std::lock_guard lock(mutex_);
    return data_.erase(key) > 0;
}

Json Store::keys() const {
    std::lock_guard lock(mutex_);
    Json out = Json::array();
    // Keys, values and entries all follow `data_`'s iteration order, so their positions match.
    for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(it.key());
    return out;
}

Json Store::values() const {
    std::lock_guard lock(mutex_);
    Json out = Json::array();
    for (const Json& value : data_) out.push_back(value);
    return out;
}

Json Store::entries() const {
    std::lock_guard lock(mutex_);
    Json out = Json::array();
    for (auto it = data_.begin(); it != data_.end(); ++it)
        out.push_back(Json::array({it.key(), *it}));
    return out;
}

std::size_t Store::length() const {
    std::lock_guard lock(mutex_);
    return data_.size();
}

// Leaves an empty object, unlike reset, which restores the defaults.
void Store::clear() {
    std::lock_guard lock(mutex_);
    data_ = Json::object();
}

void Store::reset() {
    std::lock_guard lock(mutex_);
    data_ = defaults_;
}

void Store::reload() {
    // No save may run meanwhile: the file read is the one last written.
    std::lock_guard save_lock(save_mutex_);
    std::lock_guard lock(mutex_);
    data_ = read_locked();
}

// The text is taken under `mutex_`, which is then released, so reads and changes can go on during
// the disk write. The replace handler substitutes invalid UTF-8 in strings instead of throwing.
void Store::save() {
    std::lock_guard save_lock(save_mutex_);
    std::string text;
    {
        std::lock_guard lock(mutex_);
        text = data_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    }
    const auto slash = file_.rfind('/');
    // Creates the folder that holds the file first, so a path like "a/b.json" can be saved the
    // first time.
    fs_make_dir(file_.substr(0, slash), shown_, true);
    fs_write_atomic(file_, shown_, text);
}

StoreRegistry::StoreRegistry(std::optional<std::string> app_data)
    : app_data_(std::move(app_data)) {}

// The saver thread treats every pending entry as due once `stopping_` is set, so it saves them all
// before returning. It is started whenever an entry is queued, so nothing can be pending without
// it.
StoreRegistry::~StoreRegistry() {
    {
        std::lock_guard lock(saver_mutex_);
        stopping_ = true;
    }
    saver_wake_.notify_all();
    if (saver_.joinable()) saver_.join();
}

// Splits the path on '/' and drops empty and "." segments: "a//./b.json" becomes "a/b.json". ".."
// is rejected outright. After that, the result is resolved through links and must lie strictly
// inside the resolved data folder.
std::string StoreRegistry::file_for(const std::string& path) const {
    if (!app_data_) throw CommandError("this system has no application data folder for stores");
    // Not quoted: a NUL would cut the message short.
    if (path.find('\0') != std::string::npos || path.size() > kFsMaxPathBytes)
        throw CommandError("the store path contains a NUL character or is too long");
    if (path.starts_with('/'))
        throw CommandError("store path " + quoted(path) +
                           " must be relative to the application data folder");
    std::string relative;
    std::size_t at = 0;
    // The `<=` lets the last segment, the one after the final slash, be read; `at` then passes the
    // size and the loop ends.
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..")
            throw CommandError("store path " + quoted(path) + " must not contain \"..\"");
        relative += (relative.empty() ? "" : "/") + name;
    }
    // "." alone or "dir/" names no file.
    if (relative.empty() || path.ends_with('/'))
        throw CommandError("store path " + quoted(path) + " does not name a file");
    const std::string root = fs_resolve(*app_data_).path;
    const FsResolved file = fs_resolve(root + "/" + relative);
    if (file.path == root || !fs_is_within(file.path, root))
        throw CommandError("store path " + quoted(path) +
                           " leads outside the application data folder");
    return file.path;
}

// Two racing loads of the same file may both read it, but try_emplace keeps the first entry, and
// the other Store is dropped. Both callers get the same rid, and the second caller's defaults and
// auto_save are ignored.
std::uint64_t StoreRegistry::load(const std::string& path, Json defaults,
                                  std::optional<std::chrono::milliseconds> auto_save) {
    const std::string file = file_for(path);
    if (auto rid = find(path)) return *rid;
    // Reading happens outside the registry's lock; a racing load of the same file wins.
    auto store = std::make_shared<Store>(file, path, std::move(defaults), auto_save);
    std::lock_guard lock(mutex_);
    // `next_rid_` advances only for a new entry, so rids run 1, 2, 3 without gaps.
    auto [it, fresh] = by_file_.try_emplace(file, next_rid_);
    if (fresh) stores_[next_rid_++] = std::move(store);
    return it->second;
}

std::optional<std::uint64_t> StoreRegistry::find(const std::string& path) const {
    const std::string file = file_for(path);
    std::lock_guard lock(mutex_);
    auto it = by_file_.find(file);
    return it == by_file_.end() ? std::nullopt : std::optional(it->second);
}

std::shared_ptr<Store> StoreRegistry::get(std::uint64_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = stores_.find(rid);
    if (it == stores_.end()) throw CommandError("store " + std::to_string(rid) + " is not loaded");
    return it->second;
}

// A store without auto_save is written only by save or reload, and flush does not write it either,
// because nothing is queued for it. Each change moves the deadline back: with 100 ms, changes at
// t=0 and t=60 lead to one save at about t=160.
void StoreRegistry::changed(std::uint64_t rid) {
    const auto delay = get(rid)->auto_save();
    if (!delay) return;
    std::lock_guard lock(saver_mutex_);
    due_[rid] = std::chrono::steady_clock::now() + *delay;
    if (!saver_.joinable()) saver_ = std::thread([this] { run_saver(); });
    saver_wake_.notify_all();
}

// The swap empties the queue, so the saver thread cannot save the same entries again. Saves run on
// the calling thread, and a failure is logged so the other stores still get saved.
void StoreRegistry::flush() {
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> due;
    {
        std::lock_guard lock(saver_mutex_);
        due.swap(due_);
    }
    for (const auto& [rid, at] : due) {
        try {
            get(rid)->save();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[store] saving store %llu failed: %s\n",
                         static_cast<unsigned long long>(rid), e.what());
        }
    }
}

// The lock is held except while saving, so changed() callers never wait on disk. A change made
// during a save queues its rid again. Waking early, or by a spurious wakeup, simply recomputes the
// earliest deadline.
void StoreRegistry::run_saver() {
    std::unique_lock lock(saver_mutex_);
    for (;;) {
        if (due_.empty()) {
            if (stopping_) return;
            saver_wake_.wait(lock);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        for (const auto& [rid, at] : due_) next = std::min(next, at);
        // Once stopping, nothing waits: every entry is taken at once.
        if (!stopping_ && next > now) {
            saver_wake_.wait_until(lock, next);
            continue;
        }
        std::vector<std::uint64_t> ready;
        for (auto it = due_.begin(); it != due_.end();) {
            if (stopping_ || it->second <= now) {
                ready.push_back(it->first);
                it = due_.erase(it);
            } else {
                ++it;
            }
        }
        lock.unlock();
        for (const std::uint64_t rid : ready) {
            try {
                get(rid)->save();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "[store] saving store %llu failed: %s\n",
                             static_cast<unsigned long long>(rid), e.what());
            }
        }
        lock.lock();
    }
}

}  // namespace tarsel::plugins
