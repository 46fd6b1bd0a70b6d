/*
 * Watches folders through inotify on one background thread and reports changed paths to a sink in
 * batches per watch. add() subscribes each root folder, its whole tree when recursive, or for a
 * file its parent folder with a name filter; several watches can share one inotify descriptor
 * through folders_. run() polls the inotify descriptor and an eventfd that the destructor uses to
 * wake it, turns events into paths gathered per watch, and releases them once changes pause for
 * the watch's delay or have gone on too long. All shared maps are guarded by mutex_: every
 * *_locked method expects it held, and the sink is called without it.
 */
#include "plugins/fs_watch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/process_self.hpp"
#include "plugins/fs_io.hpp"
#include "plugins/fs_scope.hpp"
#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

using shell::CommandError;
using shell::os_error_text;
using namespace std::chrono_literals;

// Folders only; IN_EXCL_UNLINK: files already deleted but still open elsewhere do not
// keep reporting.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_EXCL_UNLINK;

// A file written without pause is still reported, at least this often.
std::chrono::milliseconds longest_wait(std::chrono::milliseconds delay) {
    // A delay of 100 ms gives max(1000, 2000) = 2000 ms; a delay of 500 ms gives 5000 ms.
    return std::max<std::chrono::milliseconds>(delay * 10, 2000ms);
}

std::string joined(const std::string& dir, std::string_view name) {
    return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

bool is_folder(const std::string& path) { return fs_open_folder(path).error == 0; }

// Entries of a folder and whether each is a folder (links are not). Opened without
// following links, like everything the page reaches.
std::vector<FsFolderEntry> list_folder(const std::string& path) {
    std::vector<FsFolderEntry> out;
    const FsFolder at = fs_open_folder(path);
    if (!at.error) fs_list_folder(at.fd.get(), out);
    return out;
}

// Watches the folder a link-free walk reaches, through its descriptor's own path, so
// the watch cannot land on a folder swapped in by a link. Returns the watch or -errno.
int add_folder_watch(int inotify_fd, const std::string& folder) {
    const FsFolder opened = fs_open_folder(folder);
    if (opened.error) return -opened.error;
    const int fd = opened.fd.get();
    int wd = -1;
    int err = 0;
    // The watch goes on the path of the descriptor that was actually opened, and the negative
    // return keeps errno apart from a valid watch descriptor, which is never negative.
    if (const auto self = platform::descriptor_path(fd)) {
        wd = ::inotify_add_watch(inotify_fd, self->c_str(), kMask);
        err = errno;
    } else {
        // No such path: the folder's own, at least never through a final link.
        wd = ::inotify_add_watch(inotify_fd, folder.c_str(), kMask | IN_DONT_FOLLOW);
        err = errno;
    }
    return wd < 0 ? -err : wd;
}

}  // namespace

FsWatcher::FsWatcher(Sink sink, Filter filter, std::size_t max_watches)
    : sink_(std::move(sink)), filter_(std::move(filter)), max_watches_(max_watches) {
    // Non-blocking reads let run() drain all queued events until read returns nothing.
    inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Without them, add() reports the reason; the thread is not needed.
    if (inotify_fd_ >= 0 && wake_fd_ >= 0) thread_ = std::thread([this] { run(); });
}

// stopping_ is set under the lock so the loop sees it at its next check, the eventfd write wakes a
// blocked poll, and the thread is joined before the descriptors it polls are closed.
FsWatcher::~FsWatcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wake_fd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (inotify_fd_ >= 0) ::close(inotify_fd_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

std::uint64_t FsWatcher::add(const std::vector<std::string>& paths, bool recursive,
                             std::chrono::milliseconds delay) {
    // A failed start is reported as EMFILE for inotify or ENOMEM for the eventfd, not with the
    // errno of the original call.
    if (inotify_fd_ < 0 || wake_fd_ < 0)
        throw CommandError("cannot watch: " + os_error_text(inotify_fd_ < 0 ? EMFILE : ENOMEM));
    std::lock_guard lock(mutex_);
    // The limit counts watches, not the folders each one covers.
    if (watches_.size() >= max_watches_)
        throw CommandError("cannot watch: " + std::to_string(max_watches_) +
                           " watches are active already; stop one first");
    const std::uint64_t id = next_id_++;
    // The entry exists before subscribing so subscribe_locked can record descriptors in it; on any
    // failure every descriptor gained so far is released and the entry is erased, so add() leaves
    // nothing behind.
    Watch& watch = watches_[id];
    watch.roots = paths;
    watch.delay = delay;
    watch.created = Clock::now();
    for (const std::string& path : paths) {
        int err = 0;
        if (is_folder(path)) {
            err = recursive ? add_tree_locked(id, path, false)
                            : subscribe_locked(id, path, "", false);
        } else {
            // "/h/u/a.txt" is watched as folder "/h/u" with name "a.txt", and "/a" as folder "/"
            // with name "a".
            const auto slash = path.rfind('/');
            err = subscribe_locked(id, slash == 0 ? "/" : path.substr(0, slash),
                                   path.substr(slash + 1), false);
        }
        if (err != 0) {
            // A copy is iterated because unsubscribe_locked erases from watch.descriptors.
            for (int descriptor : std::set<int>(watch.descriptors))
                unsubscribe_locked(id, descriptor);
            watches_.erase(id);
            throw CommandError("cannot watch \"" + path + "\": " +
                               (err == ENOSPC ? "the system's limit of watched folders is reached "
                                                "(fs.inotify.max_user_watches)"
                                              : os_error_text(err)));
        }
    }
    return id;
}

bool FsWatcher::remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = watches_.find(id);
    if (it == watches_.end()) return false;
    for (int descriptor : std::set<int>(it->second.descriptors)) unsubscribe_locked(id, descriptor);
    watches_.erase(id);
    return true;
}

std::vector<FsWatcher::Info> FsWatcher::list() const {
    std::lock_guard lock(mutex_);
    std::vector<Info> out;
    for (const auto& [id, watch] : watches_) out.push_back({id, watch.created});
    return out;
}

// inotify gives the same watch descriptor for one folder however often it is added, so folders_
// keyed by it collects subscriptions from different watches; a repeat from the same watch and name
// is not added twice. Returns 0 or an errno.
int FsWatcher::subscribe_locked(std::uint64_t id, const std::string& folder,
                                const std::string& only_name, bool recursive) {
    const int descriptor = add_folder_watch(inotify_fd_, folder);
    if (descriptor < 0) return -descriptor;
    Folder& entry = folders_[descriptor];
    // The same folder under a new name (moved within a watched tree): report the new one.
    entry.path = folder;
    const bool known =
        std::any_of(entry.subscriptions.begin(), entry.subscriptions.end(),
                    [&](const Subscription& s) { return s.id == id && s.only_name == only_name; });
    if (!known) entry.subscriptions.push_back({id, only_name, recursive});
    watches_[id].descriptors.insert(descriptor);
    return 0;
}

// Depth-first over an explicit stack; a path rejected by filter_ is neither reported nor descended
// into. report_content is true for a tree that appears while the watch runs, so entries already
// inside it are noted as changes.
int FsWatcher::add_tree_locked(std::uint64_t id, const std::string& root, bool report_content) {
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        const std::string folder = std::move(stack.back());
        stack.pop_back();
        const int err = subscribe_locked(id, folder, "", true);
        // This also applies to the root, so add() succeeds for a root folder that vanishes right
        // after is_folder().
        if (err == ENOENT || err == ENOTDIR) continue;  // gone or replaced meanwhile
        if (err != 0) return err;
        for (const auto& [name, is_dir] : list_folder(folder)) {
            const std::string path = joined(folder, name);
            if (!filter_(path)) continue;
            // Created before its folder was watched: reported as part of the new folder.
            if (report_content && !fs_is_temp_name(name)) note_locked(id, path);
            if (is_dir) stack.push_back(path);
        }
    }
    return 0;
}

// Descriptors are collected first because unsubscribe_locked can erase entries from folders_.
void FsWatcher::drop_tree_locked(std::uint64_t id, const std::string& root) {
    std::vector<int> below;
    for (const auto& [descriptor, folder] : folders_)
        if (fs_is_within(folder.path, root)) below.push_back(descriptor);
    for (int descriptor : below) unsubscribe_locked(id, descriptor);
}

// The kernel watch is removed only when its last subscription goes, since other watches may share
// it.
void FsWatcher::unsubscribe_locked(std::uint64_t id, int descriptor) {
    if (auto w = watches_.find(id); w != watches_.end()) w->second.descriptors.erase(descriptor);
    auto it = folders_.find(descriptor);
    if (it == folders_.end()) return;
    auto& subs = it->second.subscriptions;
    std::erase_if(subs, [id](const Subscription& s) { return s.id == id; });
    if (subs.empty()) {
        ::inotify_rm_watch(inotify_fd_, descriptor);
        folders_.erase(it);
    }
}

// first_change marks the start of a batch; pending_set keeps each path once, in order of first
// appearance.
void FsWatcher::note_locked(std::uint64_t id, const std::string& path) {
    auto it = watches_.find(id);
    if (it == watches_.end()) return;
    Watch& watch = it->second;
    const auto now = Clock::now();
    if (watch.pending.empty()) watch.first_change = now;
    watch.last_change = now;
    if (watch.pending_set.insert(path).second) watch.pending.push_back(path);
}

// Each record is an inotify_event header followed by len bytes of name padded with NULs; memcpy
// copies the header out whatever its offset, and the name is cut at its first NUL.
void FsWatcher::handle_events_locked(const char* buffer, std::size_t size) {
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= size) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const std::string_view name(event.len ? buffer + at + sizeof event : "");
        const std::string name_text(name.substr(0, name.find('\0')));
        at += sizeof event + event.len;

        // An overflow record carries no folder descriptor, so it is handled before the lookup.
        if (event.mask & IN_Q_OVERFLOW) {
            // Changes were lost: every watched root counts as changed.
            for (auto& [id, watch] : watches_)
                for (const std::string& root : watch.roots) note_locked(id, root);
            continue;
        }
        auto folder_it = folders_.find(event.wd);
        if (folder_it == folders_.end()) continue;
        // The kernel has already removed this watch, so only the bookkeeping is dropped, with no
        // inotify_rm_watch.
        if (event.mask & IN_IGNORED) {
            // The folder is gone; the kernel dropped its watch.
            for (const Subscription& s : folder_it->second.subscriptions)
                if (auto w = watches_.find(s.id); w != watches_.end())
                    w->second.descriptors.erase(event.wd);
            folders_.erase(folder_it);
            continue;
        }
        const std::string folder = folder_it->second.path;
        // Both are copied because add_tree_locked and drop_tree_locked below can change folders_
        // and invalidate folder_it.
        const std::vector<Subscription> subscriptions = folder_it->second.subscriptions;
        const bool folder_event = (event.mask & IN_ISDIR) != 0;
        if (!name_text.empty() && fs_is_temp_name(name_text)) continue;
        for (const Subscription& s : subscriptions) {
            // With only_name "a.txt" in "/h/u", an event for "b" is skipped, one for "a.txt"
            // reports "/h/u/a.txt", and an event on the folder itself, which has no name, also
            // reports "/h/u/a.txt".
            if (!s.only_name.empty() && !name_text.empty() && name_text != s.only_name) continue;
            const std::string changed = !name_text.empty()    ? joined(folder, name_text)
                                        : s.only_name.empty() ? folder
                                                              : joined(folder, s.only_name);
            if (!filter_(changed)) continue;
            note_locked(s.id, changed);
            // In a recursive watch, a subfolder moved away is unwatched, and one created or moved
            // in is walked and added with its contents reported; a rename inside the tree does
            // both.
            if (!s.recursive || !folder_event) continue;
            if (event.mask & IN_MOVED_FROM) drop_tree_locked(s.id, changed);
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                if (const int err = add_tree_locked(s.id, changed, true); err != 0)
                    std::fprintf(stderr, "[fs] cannot watch %s: %s\n", changed.c_str(),
                                 os_error_text(err).c_str());
            }
        }
    }
}

// A watch is due at the earlier of last_change + delay and first_change + longest_wait(delay):
// with a 200 ms delay and changes every 150 ms, it is due 2000 ms after the first. next_due is the
// earliest time still ahead, or max() when nothing is pending.
std::vector<FsWatcher::Batch> FsWatcher::take_due_locked(Clock::time_point now,
                                                         Clock::time_point& next_due) {
    std::vector<Batch> due;
    next_due = Clock::time_point::max();
    for (auto& [id, watch] : watches_) {
        if (watch.pending.empty()) continue;
        const auto at = std::min(watch.last_change + watch.delay,
                                 watch.first_change + longest_wait(watch.delay));
        if (at <= now) {
            due.emplace_back(id, std::move(watch.pending));
            watch.pending.clear();
            watch.pending_set.clear();
        } else {
            next_due = std::min(next_due, at);
        }
    }
    return due;
}

void FsWatcher::run() {
    // Large enough for many events at once; aligned as inotify_event requires.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        std::vector<Batch> due;
        int timeout_ms = -1;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            Clock::time_point next_due;
            const auto now = Clock::now();
            due = take_due_locked(now, next_due);
            if (next_due != Clock::time_point::max()) {
                // Rounding up keeps poll from waking just before the due time and looping without
                // sleeping; a timeout of -1 blocks until an event or a wake-up.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_due - now);
                timeout_ms = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60000));
            }
        }
        for (auto& [id, paths] : due) sink_(id, std::move(paths));
        if (!due.empty()) continue;  // the sink took time: look at the clock again

        pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (::poll(fds, 2, timeout_ms) < 0 && errno != EINTR) {
            std::fprintf(stderr, "[fs] watching stopped: %s\n", os_error_text(errno).c_str());
            return;
        }
        if (fds[0].revents & POLLIN) {
            for (;;) {
                // A drained queue makes the non-blocking read fail, ending the loop; the lock is
                // taken per buffer, so add() and remove() can run in between.
                const ssize_t n = ::read(inotify_fd_, buffer, sizeof buffer);
                if (n <= 0) break;
                std::lock_guard lock(mutex_);
                handle_events_locked(buffer, static_cast<std::size_t>(n));
            }
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading resets the eventfd counter, so the next poll does not return at once.
            [[maybe_unused]] const auto n = ::read(wake_fd_, &count, sizeof count);
        }
    }
}

}  // namespace tarsel::plugins
