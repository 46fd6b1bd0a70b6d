/*
 * Registers the "plugin:fs|" commands. Each one reads and checks its arguments when the call
 * arrives and returns work for the blocking pool; unwatch alone is Async. That work builds a fresh
 * FsScope from the home and app-data roots, resolves every path through it, and hands the resolved
 * path and the page's spelling of it to the fs_io operations. One shared FsState holds the roots,
 * the read budget that reads reserve against, and a watcher made on first use whose changes are
 * filtered by a cached scope and emitted as events named after each watch id.
 */
#include "plugins/fs_plugin.hpp"
#include <atomic>

#include <glib.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/paths.hpp"
#include "plugins/fs_io.hpp"
#include "plugins/fs_read_budget.hpp"
#include "plugins/fs_scope.hpp"
#include "plugins/fs_text.hpp"
#include "plugins/fs_watch.hpp"

namespace tarsel::plugins {
namespace {

using shell::ArgReader;
using shell::Bytes;
using shell::CommandError;
using shell::CommandKind;
using shell::CommandResult;
using shell::CommandWork;
using shell::Json;
using namespace std::chrono_literals;

// Bounds for the values the page sends: delayMs up to 3'600'000 ms, one hour, and maxFiles and
// maxDepth capped well above the defaults of 5000 files and 8 levels.
constexpr std::int64_t kDefaultWatchDelayMs = 50;
constexpr std::int64_t kMaxWatchDelayMs = 3'600'000;
constexpr std::int64_t kMaxWalkFiles = 100'000;
constexpr std::int64_t kMaxWalkDepth = 64;
// A watch whose event nobody has listened to for this long belongs to a page that is gone
// (reloaded): the page subscribes right after the watch starts.
constexpr auto kUnheardWatchGrace = 10s;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Members of an optional `options` object, type-checked on receipt.
class Options {
public:
    // A present but non-object options value is rejected while decoding, before any work is
    // returned.
    explicit Options(ArgReader& args) : args_(args), value_(args.optional_value("options")) {
        if (value_ && !value_->is_object()) args.fail("options", "expected an object");
    }
    bool flag(const char* name, bool fallback) const {
        const Json* v = member(name);
        if (!v) return fallback;
        if (!v->is_boolean())
            args_.fail("options", std::string("`") + name + "` must be a boolean");
        return v->get<bool>();
    }
    // Any non-number is treated as -1 and fails the range check. For example, 2.5 fails as not
    // whole, 4e6 for delayMs fails as above the maximum, and 0 passes.
    std::int64_t whole(const char* name, std::int64_t fallback, std::int64_t max) const {
        const Json* v = member(name);
        if (!v) return fallback;
        const double d = v->is_number() ? v->get<double>() : -1;
        if (d < 0 || d > static_cast<double>(max) || d != std::floor(d))
            args_.fail("options", std::string("`") + name + "` must be a whole number from 0 to " +
                                      std::to_string(max));
        return static_cast<std::int64_t>(d);
    }

private:
    const Json* member(const char* name) const {
        if (!value_) return nullptr;
        auto it = value_->find(name);
        // A member set to null counts as absent, so its fallback applies.
        return it == value_->end() || it->is_null() ? nullptr : &*it;
    }
    ArgReader& args_;
    const Json* value_;
};

// Shared by every command's work and by the watcher's callbacks, which call deliver and
// reportable; scope_mutex_ guards the cached scope.
class FsState {
public:
    FsState(shell::EventHub& events, FsRoots roots, FsReadBudget::Limits reads)
        : events_(events), roots_(std::move(roots)), reads_(reads) {}

    // Fresh for every call: a protected folder may have become a link since the last one.
    FsScope scope() const { return FsScope(roots_.home, roots_.app_data); }

    std::uint64_t watch(const std::vector<std::string>& paths, bool recursive,
                        std::chrono::milliseconds delay) {
        FsWatcher& w = watcher();
        // At the watcher's limit, watches whose events nobody listens to are dropped first to make
        // room.
        if (w.list().size() >= FsWatcher::kDefaultMaxWatches) forget_unheard_watches();
        return w.add(paths, recursive, delay);
    }

    void unwatch(std::uint64_t id) { watcher().remove(id); }

    // Concurrent reads share one memory budget: each waits its turn rather than the
    // process holding every requested file at once.
    FsReadBudget& reads() { return reads_; }

    // The page that asked for the watches is gone.
    void unwatch_all() {
        // When no watch was ever made, this avoids creating a watcher only to empty it.
        if (!watcher_started_.load()) return;
        for (const auto& info : watcher().list()) watcher().remove(info.id);
    }

private:
    FsWatcher& watcher() {
        // call_once creates the watcher once, even when several pool threads ask at the same
        // moment; both of its callbacks capture this.
        std::call_once(watcher_once_, [this] {
            watcher_ = std::make_unique<FsWatcher>(
                [this](std::uint64_t id, std::vector<std::string> paths) {
                    deliver(id, std::move(paths));
                },
                [this](std::string_view path) { return reportable(path); });
            watcher_started_ = true;
        });
        return *watcher_;
    }

    // Emits first and checks afterwards. When the event has no listener, the watches nobody hears
    // are swept, and that sweep can remove this very watch once it is older than the grace period.
    void deliver(std::uint64_t id, std::vector<std::string> paths) {
        const std::string event = kFsWatchEventPrefix + std::to_string(id);
        events_.emit(event, Json{{"paths", paths}});
        if (!events_.has_listener(event)) forget_unheard_watches();
    }

    void forget_unheard_watches() {
        const auto now = FsWatcher::Clock::now();
        for (const auto& info : watcher_->list()) {
            if (now - info.created < kUnheardWatchGrace) continue;
            if (!events_.has_listener(kFsWatchEventPrefix + std::to_string(info.id)))
                watcher_->remove(info.id);
        }
    }

    // Called for every change, so the scope is rebuilt at most once a second.
    bool reportable(std::string_view path) {
        std::lock_guard lock(scope_mutex_);
        const auto now = std::chrono::steady_clock::now();
        // A cached scope older than one second is rebuilt, so a change to the protected folders
        // shows within about a second.
        if (!cached_scope_ || now - cached_at_ > 1s) {
            cached_scope_ = std::make_unique<FsScope>(scope());
            cached_at_ = now;
        }
        return cached_scope_->allows(path);
    }

    shell::EventHub& events_;
    const FsRoots roots_;
    FsReadBudget reads_;
    std::mutex scope_mutex_;
    std::unique_ptr<FsScope> cached_scope_;
    std::chrono::steady_clock::time_point cached_at_;
    std::once_flag watcher_once_;
    std::atomic<bool> watcher_started_{false};
    std::unique_ptr<FsWatcher> watcher_;  // last: its thread stops before the rest goes
};

using Decoder = std::function<CommandWork(ArgReader&, const std::shared_ptr<FsState>&)>;

// Each registered command keeps its own copy of the shared pointer, so FsState lives as long as
// any command or pending work holds it.
void add(shell::CommandRegistry& registry, const std::shared_ptr<FsState>& state, const char* name,
         CommandKind kind, Decoder decode) {
    registry.add(
        std::string("plugin:fs|") + name, kind,
        [state, decode = std::move(decode)](ArgReader& args) { return decode(args, state); });
}

// Work that needs only the checked path and the page's spelling of it.
using PathWork = std::function<CommandResult(const FsResolved&, const std::string& shown)>;

// The path is checked only when the work runs, against a fresh scope, not at decode time.
Decoder on_path(FsFollow follow, PathWork work) {
    return
        [follow, work = std::move(work)](ArgReader& args, const std::shared_ptr<FsState>& state) {
            std::string path = args.string("path");
            return CommandWork([state, path, follow, work]() -> CommandResult {
                return work(state->scope().check(path, follow), path);
            });
        };
}

// A file read within the budget; the reservation lasts as long as `lease`.
struct BudgetedRead {
    std::vector<std::uint8_t> data;
    FsReadBudget::Lease lease;
};

using ReadWork = std::function<CommandResult(BudgetedRead)>;

// The reservation is made from the size fstat reported, before the buffer is allocated; if reserve
// throws, nothing is loaded. The lease then travels with the data into `work`.
Decoder on_read(ReadWork work) {
    return [work = std::move(work)](ArgReader& args, const std::shared_ptr<FsState>& state) {
        std::string path = args.string("path");
        return CommandWork([state, path, work]() -> CommandResult {
            const FsResolved r = state->scope().check(path, FsFollow::All);
            BudgetedRead read;
            read.data = fs_read_file(r.path, path, kFsMaxReadBytes, [&](std::uint64_t size) {
                read.lease = state->reads().reserve(size, path);
            });
            return work(std::move(read));
        });
    };
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    // Hands utf8_lossy a view of the bytes as chars, without copying them first.
    return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// `text` chooses between a content argument (write_text_file) and a bytes argument (write_file).
// Both become a std::string; append defaults to false and create to true.
Decoder write_decoder(bool text) {
    return [text](ArgReader& args, const std::shared_ptr<FsState>& state) -> CommandWork {
        std::string path = args.string("path");
        std::string data;
        if (text) {
            data = args.content("data");
        } else {
            const auto bytes = args.bytes("data");
            data.assign(bytes.begin(), bytes.end());
        }
        Options options(args);
        const FsWriteOptions write{options.flag("append", false), options.flag("create", true)};
        return [state, path, data = std::move(data), write]() -> CommandResult {
            const FsResolved target = state->scope().check(path);
            fs_write_file(target.path, path, data, write);
            return Json();
        };
    };
}

}  // namespace

void register_fs_plugin(shell::CommandRegistry& registry, shell::EventHub& events, FsRoots roots,
                        FsReadBudget::Limits reads) {
    auto state = std::make_shared<FsState>(events, std::move(roots), reads);
    // Held weakly, so the hub's callback does not keep FsState alive; an unload after FsState is
    // gone does nothing.
    events.on_page_unloaded([weak = std::weak_ptr<FsState>(state)] {
        if (auto alive = weak.lock()) alive->unwatch_all();
    });
    // File work waits on the disk: the blocking pool, never the GTK or the git thread.
    const auto io = CommandKind::Blocking;

    add(registry, state, "exists", io,
        on_path(FsFollow::All,
                [](const FsResolved& r, const std::string&) { return Json(r.exists); }));
    // Bytes keep their reservation until they reach the page; text keeps it until it is
    // decoded.
    add(registry, state, "read_file", io, on_read([](BudgetedRead read) -> CommandResult {
            return Bytes{std::move(read.data), std::move(read.lease)};
        }));
    add(registry, state, "read_text_file", io,
        on_read([](BudgetedRead read) -> CommandResult { return Json(as_text(read.data)); }));
    add(registry, state, "read_text_file_lines", io,
        on_read([](BudgetedRead read) -> CommandResult {
            return Json(fs_split_lines(as_text(read.data)));
        }));
    add(registry, state, "read_dir", io,
        on_path(FsFollow::All, [](const FsResolved& r, const std::string& shown) -> CommandResult {
            Json out = Json::array();
            for (const FsDirEntry& e : fs_read_dir(r.path, shown))
                out.push_back({{"name", e.name},
                               {"isDirectory", e.is_directory},
                               {"isFile", e.is_file},
                               {"isSymlink", e.is_symlink}});
            return out;
        }));
    add(registry, state, "walk_files", io,
        [](ArgReader& args, const std::shared_ptr<FsState>& state) -> CommandWork {
            std::string path = args.string("path");
            FsWalkLimits limits;
            // maxFiles must be at least 1 and maxDepth may be 0; absent values take 5000 and 8.
            limits.max_files = static_cast<std::size_t>(
                args.optional_integer("maxFiles", 1, kMaxWalkFiles).value_or(5000));
            limits.max_depth =
                static_cast<int>(args.optional_integer("maxDepth", 0, kMaxWalkDepth).value_or(8));
            if (args.optional_value("hidden")) limits.hidden = args.string_list("hidden");
            if (args.optional_value("skipped")) limits.skipped = args.string_list("skipped");
            return [state, path, limits = std::move(limits)]() -> CommandResult {
                const FsScope scope = state->scope();
                const FsResolved r = scope.check(path);
                // Protected places below the folder are neither listed nor entered.
                const auto allowed = [&scope](std::string_view below) { return scope.allows(below); };
                Json out = Json::array();
                // The page's spelling of the folder, with one separator before each name.
                const auto last = path.find_last_not_of('/');
                // Example: "/home/u/" and "/home/u//" both give the base "/home/u/", so "docs/a"
                // becomes "/home/u/docs/a"; an all-slash path gives "/".
                const std::string base = last == std::string::npos ? "/" : path.substr(0, last + 1) + "/";
                for (const std::string& relative : fs_walk_files(r.path, path, limits, allowed))
                    out.push_back(base + relative);
                return out;
            };
        });
    add(registry, state, "write_file", io, write_decoder(false));
    add(registry, state, "write_text_file", io, write_decoder(true));

    add(registry, state, "mkdir", io, [](ArgReader& args, const std::shared_ptr<FsState>& state) {
        std::string path = args.string("path");
        const bool recursive = Options(args).flag("recursive", false);
        return CommandWork([state, path, recursive]() -> CommandResult {
            fs_make_dir(state->scope().check(path).path, path, recursive);
            return Json();
        });
    });
    add(registry, state, "remove", io, [](ArgReader& args, const std::shared_ptr<FsState>& state) {
        std::string path = args.string("path");
        const bool recursive = Options(args).flag("recursive", false);
        return CommandWork([state, path, recursive]() -> CommandResult {
            const FsScope scope = state->scope();
            const FsResolved target = scope.check(path, FsFollow::KeepLast);
            // A recursive remove of a folder that contains a protected location is refused before
            // anything is deleted.
            if (recursive && scope.holds_protected(target.path))
                throw CommandError(quoted(path) + " contains a protected location");
            fs_remove(target.path, path, recursive);
            return Json();
        });
    });
    add(registry, state, "rename", io, [](ArgReader& args, const std::shared_ptr<FsState>& state) {
        std::string from = args.string("oldPath");
        std::string to = args.string("newPath");
        return CommandWork([state, from, to]() -> CommandResult {
            const FsScope scope = state->scope();
            // With KeepLast on both sides, a link at either end is renamed itself and its target
            // is untouched.
            const FsResolved source = scope.check(from, FsFollow::KeepLast);
            const FsResolved target = scope.check(to, FsFollow::KeepLast);
            // Moving a folder that holds a protected location would carry it out of
            // protection; moving a folder onto one would plant files in it.
            for (const auto& [resolved, shown] :
                 {std::pair{source.path, from}, std::pair{target.path, to}})
                if (scope.holds_protected(resolved))
                    throw CommandError(quoted(shown) + " contains a protected location");
            fs_rename(source.path, target.path, from, to);
            return Json();
        });
    });

    add(registry, state, "copy_file", io,
        [](ArgReader& args, const std::shared_ptr<FsState>& state) {
            std::string from = args.string("from");
            std::string to = args.string("to");
            return CommandWork([state, from, to]() -> CommandResult {
                const FsScope scope = state->scope();
                // A linked source is copied as the file it points at; a link at the target
                // is never followed (and is refused as existing).
                fs_copy_file(scope.check(from, FsFollow::All).path,
                             scope.check(to, FsFollow::KeepLast).path, from, to);
                return Json();
            });
        });

    add(registry, state, "watch", io, [](ArgReader& args, const std::shared_ptr<FsState>& state) {
        std::vector<std::string> paths = args.string_list("paths");
        // An empty list is rejected while decoding.
        if (paths.empty()) args.fail("paths", "expected at least one path");
        Options options(args);
        const bool recursive = options.flag("recursive", false);
        const std::chrono::milliseconds delay(
            options.whole("delayMs", kDefaultWatchDelayMs, kMaxWatchDelayMs));
        return CommandWork([state, paths, recursive, delay]() -> CommandResult {
            const FsScope scope = state->scope();
            std::vector<std::string> resolved;
            for (const std::string& path : paths) {
                FsResolved r = scope.check(path);
                // Every path must exist when the watch starts; the first missing one fails the
                // whole call and no watch is added.
                if (!r.exists)
                    throw CommandError("cannot watch " + quoted(path) +
                                       ": No such file or directory");
                resolved.push_back(std::move(r.path));
            }
            // Returns the watcher's id; the page listens for kFsWatchEventPrefix plus that id.
            return Json(state->watch(resolved, recursive, delay));
        });
    });
    add(registry, state, "unwatch", CommandKind::Async,
        [](ArgReader& args, const std::shared_ptr<FsState>& state) {
            // Read within 0 to the largest int64, so the cast never wraps a negative number.
            const auto id = static_cast<std::uint64_t>(
                args.integer("rid", 0, std::numeric_limits<std::int64_t>::max()));
            // An id that is already gone is no error: the page may unwatch twice.
            return CommandWork([state, id]() -> CommandResult {
                state->unwatch(id);
                return Json();
            });
        });
}

// A missing home gives an empty home root, and app_data stays empty when platform::app_data_dir
// yields nothing. The read limits are left out here, so the other overload's default applies.
void register_fs_plugin(shell::CommandRegistry& registry, PluginContext& context) {
    FsRoots roots;
    const char* home = g_get_home_dir();
    roots.home = home ? home : "";
    if (auto data = platform::app_data_dir()) roots.app_data = data->string();
    register_fs_plugin(registry, context.events, std::move(roots));
}

}  // namespace tarsel::plugins
