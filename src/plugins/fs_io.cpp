/*
 * Performs the file operations declared beside it on paths that were already resolved. A path is
 * never handed whole to the system: fs_open_folder walks down from the root one name at a time
 * with O_NOFOLLOW, open_parent splits a path into such a folder descriptor and its last name, and
 * each operation then uses *at calls relative to that descriptor. Replacing writes go through a
 * randomly named temporary file that is flushed and renamed over the target. Removing, listing and
 * walking open each folder relative to its parent, so links met on the way are not entered.
 * Failures are thrown as CommandError with the verb, the page's spelling of the path and the
 * system's reason.
 */
#include "plugins/fs_io.hpp"

#include "shell/unique_fd.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

using shell::CommandError;
using shell::os_error_text;

// With a leading dot, these two parts mark temporary names, so fs_is_temp_name can recognise what
// temp_name_for produced.
constexpr std::string_view kTempTag = ".tarsel-";
constexpr std::string_view kTempSuffix = ".tmp";

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Builds messages such as: cannot write "notes.txt": followed by the system's text for err.
[[noreturn]] void fail(const char* verb, const std::string& shown, int err) {
    throw CommandError(std::string("cannot ") + verb + " " + quoted(shown) + ": " +
                       os_error_text(err));
}

using Fd = shell::UniqueFd;

// The folder holding `path`'s last name, opened without following any link, and that
// name ("." for the root).
struct Parent {
    Fd dir;
    std::string name;
};

// Worked cases: "/a/b" gives the folder "/a" and the name "b"; "/a" has its slash at 0, so the
// folder is "/" and the name "a"; "/" gives the folder "/" and the name ".".
Parent open_parent(const std::string& path, const char* verb, const std::string& shown) {
    const auto slash = path.rfind('/');
    const bool root = path == "/" || slash == std::string::npos;
    FsFolder dir = fs_open_folder(root || slash == 0 ? "/" : path.substr(0, slash));
    if (dir.error) fail(verb, shown, dir.error);
    return {std::move(dir.fd), root ? "." : path.substr(slash + 1)};
}

// Loops because write may accept fewer bytes than asked. An interrupted call is retried, the first
// other error's errno is returned, and 0 once every byte is written.
int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// For "notes.txt" the result is ".notes.txt" followed by the tag, 12 hex digits and ".tmp"; a name
// longer than 200 bytes is cut to its first 200 before the tag is added.
std::string temp_name_for(const std::string& name) {
    // One generator per thread, seeded once from the system's random device, so concurrent writers
    // never share its state.
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix(12, '0');
    // Each digit takes the low four bits of a fresh 64-bit draw, giving 12 hex digits.
    for (char& c : suffix) c = kHex[random() & 15];
    // Kept within the system's limit on one name.
    return "." + name.substr(0, 200) + std::string(kTempTag) + suffix + std::string(kTempSuffix);
}

// Keeps only the names, dropping the folder flag; a listing error is thrown here rather than
// returned.
std::vector<std::string> names_in(int dir_fd, const std::string& shown) {
    std::vector<FsFolderEntry> entries;
    if (const int err = fs_list_folder(dir_fd, entries)) fail("read the folder", shown, err);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (auto& entry : entries) names.push_back(std::move(entry.name));
    return names;
}

// Removes `name` inside the folder `parent_fd`. Folders are opened with O_NOFOLLOW
// relative to their parent's descriptor, so a link swapped in mid-way is removed as a
// link and never entered.
void remove_tree_at(int parent_fd, const std::string& name, const std::string& shown) {
    Fd dir(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) {
        // ENOTDIR means the entry is not a folder and ELOOP means it is a link that O_NOFOLLOW
        // refused; both are unlinked as plain entries. An entry already gone (ENOENT) counts as
        // removed.
        if (errno != ENOTDIR && errno != ELOOP) fail("remove", shown, errno);
        if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT)
            fail("remove", shown, errno);
        return;
    }
    for (const std::string& child : names_in(dir.get(), shown)) {
        // Each child is first unlinked as a file; EISDIR from unlinkat marks a folder, which is
        // then removed recursively through this folder's descriptor.
        if (::unlinkat(dir.get(), child.c_str(), 0) == 0 || errno == ENOENT) continue;
        if (errno != EISDIR) fail("remove", shown, errno);
        remove_tree_at(dir.get(), child, shown);
    }
    // Each level holds one descriptor while its children are removed, so a deep tree holds one per
    // level. It is released before the now empty folder is removed, and ENOENT again counts as
    // already removed.
    dir.close();
    if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        fail("remove", shown, errno);
}

// Tries up to 100 random names and retries only on EEXIST. The new file gets the mode, the data,
// an fsync and a close, and only then is it renamed over `name`. A failure at any step unlinks the
// temporary file, so `name` keeps its old content and no temporary file is left.
void write_atomic_in(int dir, const std::string& name, const std::string& shown,
                     std::string_view data, std::optional<mode_t> mode) {
    std::string temp;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temp = temp_name_for(name);
        // 0666 less the umask, as any new file.
        raw =
            ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (raw < 0 && errno != EEXIST) fail("write", shown, errno);
    }
    // All 100 names were taken: reported as EEXIST.
    if (raw < 0) fail("write", shown, EEXIST);
    Fd fd(raw);
    int err = 0;
    // fchmod is not subject to the umask, so an existing file's mode bits are carried over
    // exactly.
    if (mode && ::fchmod(fd.get(), *mode) != 0) err = errno;
    if (!err) err = write_all(fd.get(), data);
    // Synced before the rename, so `name` never points at content that has not reached the disk.
    if (!err && ::fsync(fd.get()) != 0) err = errno;
    // The result of close counts as a failure too, like any earlier step.
    if (!err) err = fd.close();
    if (!err && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) err = errno;
    if (err) {
        ::unlinkat(dir, temp.c_str(), 0);
        fail("write", shown, err);
    }
    // The rename itself reaches the disk with the folder.
    Fd folder(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed folder sync is ignored: the new content is already in place under `name`.
    if (folder.get() >= 0) ::fsync(folder.get());
}

}  // namespace

// Starts from an O_PATH descriptor on "/" and opens one name at a time relative to the one held,
// replacing it at each step. Empty names and "." are skipped, so "//a/./b" reaches the same folder
// as "/a/b", and "/" or "" gives the root itself. A link anywhere on the way fails the open
// because of O_NOFOLLOW.
FsFolder fs_open_folder(const std::string& path, bool create_missing) {
    Fd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return {Fd(), errno};
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        // A resolved path has no "..": one here would step outside what was checked.
        if (name == "..") return {Fd(), EINVAL};
        const auto open_next = [&] {
            return Fd(
                ::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        };
        Fd next = open_next();
        // New folders get 0777 less the umask. EEXIST means another process made the folder in the
        // meantime, and the open is retried in either case.
        if (!next && errno == ENOENT && create_missing) {
            if (::mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return {Fd(), errno};
            next = open_next();
        }
        if (!next) {
            const int err = errno;
            // Something else in the way of mkdir -p: "File exists" for the last name.
            const bool last = at >= path.size();
            // Example: with create_missing, "/a/f" where f is a regular file gives EEXIST, but
            // "/a/f/b" keeps ENOTDIR because f is not the last name.
            return {Fd(), create_missing && err == ENOTDIR && last ? EEXIST : err};
        }
        dir = std::move(next);
    }
    return {std::move(dir), 0};
}

int fs_list_folder(int dir, std::vector<FsFolderEntry>& out) {
    // Reopened as "." with O_RDONLY because an O_PATH descriptor cannot be read. fdopendir takes
    // over this new descriptor, so closedir closes it and the caller's descriptor stays open.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    // errno is cleared before each readdir so that a null return can be read: the end of the
    // folder leaves it at 0, while an error sets it.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool folder = entry->d_type == DT_DIR;
        // Some file systems leave d_type unknown. Then the entry is checked with fstatat without
        // following links, so a link to a folder still counts as a non-folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
        }
        out.push_back({std::string(name), folder});
        errno = 0;
    }
    const int err = errno;
    ::closedir(listing);
    return err;
}

// Opens the last name relative to its parent without following a final link and refuses anything
// but a regular file. It then checks the size against max_bytes, lets before_loading see that size
// and reads into a buffer of that size until end of file.
std::vector<std::uint8_t> fs_read_file(const std::string& path, const std::string& shown,
                                       std::uint64_t max_bytes,
                                       const std::function<void(std::uint64_t)>& before_loading) {
    const Parent parent = open_parent(path, "read", shown);
    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    Fd fd(::openat(parent.dir.get(), parent.name.c_str(),
                   O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) fail("read", shown, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail("read", shown, errno);
    // A folder gets the system's EISDIR text; other kinds, such as pipes or devices, get a plain
    // message.
    if (S_ISDIR(st.st_mode)) fail("read", shown, EISDIR);
    if (!S_ISREG(st.st_mode))
        throw CommandError("cannot read " + quoted(shown) + ": not a regular file");
    const auto too_large = [&] {
        // The limit is shown in whole MiB, rounded down: the default 256 << 20 bytes appears as
        // 256.
        return CommandError(quoted(shown) + " is larger than " + std::to_string(max_bytes >> 20) +
                            " MiB, the most TarselSpace reads at once");
    };
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) throw too_large();
    if (before_loading) before_loading(static_cast<std::uint64_t>(st.st_size));
    // Retries on EINTR and returns 0 at end of file; any other error is thrown.
    const auto read_some = [&](std::uint8_t* into, std::size_t size) -> std::size_t {
        for (;;) {
            const ssize_t n = ::read(fd.get(), into, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) fail("read", shown, errno);
        }
    };
    std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size));
    std::size_t used = 0;
    while (used < data.size()) {
        const std::size_t n = read_some(data.data() + used, data.size() - used);
        // A file that shrank since fstat ends early here, and the resize drops the unread tail.
        if (n == 0) break;
        used += n;
    }
    data.resize(used);
    // The file may have grown since fstat: the rest in small steps, up to the limit.
    std::uint8_t chunk[64 * 1024];
    while (const std::size_t n = read_some(chunk, sizeof chunk)) {
        // Growth is accepted only while the total stays within max_bytes; before_loading saw only
        // the smaller size reported by fstat.
        if (data.size() + n > max_bytes) throw too_large();
        data.insert(data.end(), chunk, chunk + n);
    }
    return data;
}

// Matches a name such as ".a.tarsel-0123456789ab.tmp"; the tag may appear anywhere after the
// leading dot.
bool fs_is_temp_name(std::string_view name) {
    return name.starts_with('.') && name.ends_with(kTempSuffix) &&
           name.find(kTempTag) != std::string_view::npos;
}

void fs_write_atomic(const std::string& path, const std::string& shown, std::string_view data,
                     std::optional<mode_t> mode) {
    // The temporary file is made in the same folder as the target, so renameat never has to cross
    // file systems.
    const Parent parent = open_parent(path, "write", shown);
    write_atomic_in(parent.dir.get(), parent.name, shown, data, mode);
}

// An existing entry is examined without following links. A folder or any other non-regular kind is
// refused, and so is a file the caller may not write; the file's permission bits are kept for its
// replacement. A missing file is created only when options.create is set, and any other stat error
// fails the write.
void fs_write_file(const std::string& path, const std::string& shown, std::string_view data,
                   FsWriteOptions options) {
    const Parent parent = open_parent(path, "write", shown);
    const int dir = parent.dir.get();
    const char* name = parent.name.c_str();
    struct stat st {};
    std::optional<mode_t> mode;
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) fail("write", shown, EISDIR);
        if (!S_ISREG(st.st_mode))
            throw CommandError("cannot write " + quoted(shown) + ": not a regular file");
        // A replacement must not get around a file the user made read-only.
        if (::faccessat(dir, name, W_OK, 0) != 0) fail("write", shown, errno);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT || !options.create) {
        fail("write", shown, errno);
    }
    // A replacing write never opens the old file; only an append writes into it in place.
    if (!options.append) {
        write_atomic_in(dir, parent.name, shown, data, mode);
        return;
    }
    // O_NONBLOCK and the check after opening: what was swapped in meanwhile (a named pipe)
    // is neither waited for nor written.
    Fd fd(::openat(dir, name, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_CREAT,
                   0666));
    if (fd.get() < 0) fail("write", shown, errno);
    if (::fstat(fd.get(), &st) != 0) fail("write", shown, errno);
    if (!S_ISREG(st.st_mode))
        throw CommandError("cannot write " + quoted(shown) + ": not a regular file");
    int err = write_all(fd.get(), data);
    // An append is not synced; only the results of write and close decide success.
    if (!err) err = fd.close();
    if (err) fail("write", shown, err);
}

// Entries that vanish between the listing and fstatat are skipped. For a link, the folder and file
// flags come from a second fstatat that follows it.
std::vector<FsDirEntry> fs_read_dir(const std::string& path, const std::string& shown) {
    const Parent parent = open_parent(path, "read the folder", shown);
    Fd dir(::openat(parent.dir.get(), parent.name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) fail("read the folder", shown, errno);
    std::vector<FsDirEntry> entries;
    for (std::string& name : names_in(dir.get(), shown)) {
        FsDirEntry entry;
        struct stat st {};
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
        entry.is_symlink = S_ISLNK(st.st_mode);
        // A broken link is neither a file nor a folder.
        if (entry.is_symlink && ::fstatat(dir.get(), name.c_str(), &st, 0) != 0) st.st_mode = 0;
        entry.is_directory = S_ISDIR(st.st_mode);
        entry.is_file = S_ISREG(st.st_mode);
        entry.name = std::move(name);
        entries.push_back(std::move(entry));
    }
    // Plain byte order here, unlike the case-folded order of fs_walk_files.
    std::sort(entries.begin(), entries.end(),
              [](const FsDirEntry& a, const FsDirEntry& b) { return a.name < b.name; });
    return entries;
}

namespace {

// Case folded first, as people sort names, then byte order so the order is total.
bool name_before(const std::string& a, const std::string& b) {
    // Only ASCII A to Z are folded; every other byte, UTF-8 included, is compared by its unsigned
    // value.
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
        return fold(static_cast<unsigned char>(x)) == fold(static_cast<unsigned char>(y));
    });
    if (ia != a.end() && ib != b.end())
        return fold(static_cast<unsigned char>(*ia)) < fold(static_cast<unsigned char>(*ib));
    // One name is a folded prefix of the other, and the shorter one comes first: "ab" sorts before
    // "ABC".
    if (ia != a.end() || ib != b.end()) return ib != b.end();
    // Equal when folded, as "Readme" and "README" are: byte order puts "README" first because 'E'
    // (69) is below 'e' (101).
    return a < b;
}

// Collects the files in walk order into `files`. limits and allowed are held as references, so a
// Walk must not outlive the call that made it.
struct Walk {
    const FsWalkLimits& limits;
    const std::function<bool(std::string_view)>& allowed;
    std::vector<std::string> files;

    // listed and entered are true when the name is absent from hidden or from skipped; both
    // compare whole names exactly.
    bool listed(const std::string& name) const {
        return std::find(limits.hidden.begin(), limits.hidden.end(), name) == limits.hidden.end();
    }
    bool entered(const std::string& name) const {
        return std::find(limits.skipped.begin(), limits.skipped.end(), name) ==
               limits.skipped.end();
    }

    // `resolved`: the folder open on `dir`; `relative`: its path below the start ("" there).
    void folder(int dir, const std::string& resolved, const std::string& relative, int depth) {
        std::vector<FsFolderEntry> entries;
        if (fs_list_folder(dir, entries) != 0) return;
        std::vector<std::string> folders;
        std::vector<std::string> names;
        for (FsFolderEntry& entry : entries) {
            if (!listed(entry.name)) continue;
            if (entry.is_folder) {
                // Example: with max_depth 0 only the start folder's files are listed, and with 1
                // the files one folder down are listed too.
                if (depth < limits.max_depth && entered(entry.name))
                    folders.push_back(std::move(entry.name));
                continue;
            }
            // A file, or a link to one; links to folders and other kinds are left out.
            struct stat st {};
            // fstatat follows the link here, so a link to a regular file is listed, but a broken
            // link is not.
            if (::fstatat(dir, entry.name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
                names.push_back(std::move(entry.name));
        }
        std::sort(folders.begin(), folders.end(), name_before);
        std::sort(names.begin(), names.end(), name_before);
        const std::string prefix = relative.empty() ? "" : relative + "/";
        // Keeps a walk that starts at the root from building "//name".
        const std::string here = resolved == "/" ? "" : resolved;
        for (const std::string& name : folders) {
            // Checked before each folder and each file, so files never grows past max_files; once
            // the limit is reached, each level returns with its remaining entries unvisited.
            if (files.size() >= limits.max_files) return;
            const std::string below = here + "/" + name;
            // allowed sees absolute resolved paths, while files gets relative ones. Walking
            // "/home/u", folder "docs" is checked as "/home/u/docs" and its file "a" is stored as
            // "docs/a".
            if (!allowed(below)) continue;
            // O_NOFOLLOW: a folder replaced by a link since it was listed fails to open and is
            // skipped.
            Fd child(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() >= 0) folder(child.get(), below, prefix + name, depth + 1);
        }
        for (std::string& name : names) {
            if (files.size() >= limits.max_files) return;
            if (allowed(here + "/" + name)) files.push_back(prefix + name);
        }
    }
};

}  // namespace

std::vector<std::string> fs_walk_files(const std::string& path, const std::string& shown,
                                       const FsWalkLimits& limits,
                                       const std::function<bool(std::string_view)>& allowed) {
    const Parent parent = open_parent(path, "read the folder", shown);
    Fd dir(::openat(parent.dir.get(), parent.name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Unlike failures further down, a start folder that cannot be opened fails the call.
    if (dir.get() < 0) fail("read the folder", shown, errno);
    Walk walk{limits, allowed, {}};
    walk.folder(dir.get(), path, "", 0);
    return std::move(walk.files);
}

void fs_make_dir(const std::string& path, const std::string& shown, bool recursive) {
    if (!recursive) {
        const Parent parent = open_parent(path, "create the folder", shown);
        // Only the last name is created, with 0777 less the umask; an existing entry fails with
        // the system's reason.
        if (::mkdirat(parent.dir.get(), parent.name.c_str(), 0777) != 0)
            fail("create the folder", shown, errno);
        return;
    }
    // Down from the root, creating what is missing, never through a link.
    const FsFolder made = fs_open_folder(path, true);
    if (made.error) fail("create the folder", shown, made.error);
}

void fs_remove(const std::string& path, const std::string& shown, bool recursive) {
    const Parent parent = open_parent(path, "remove", shown);
    const int dir = parent.dir.get();
    const char* name = parent.name.c_str();
    struct stat st {};
    // Examined without following links, so a link to a folder takes the unlink branch and its
    // target is untouched.
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) fail("remove", shown, errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(dir, name, 0) != 0) fail("remove", shown, errno);
    } else if (!recursive) {
        if (::unlinkat(dir, name, AT_REMOVEDIR) != 0) fail("remove", shown, errno);
    } else {
        // remove_tree_at reopens the name with O_NOFOLLOW, so a folder swapped for a link after
        // fstatat is still not entered.
        remove_tree_at(dir, parent.name, shown);
    }
}

// Each side's folder is reached with fs_open_folder and only the last names go to renameat. "/a/b"
// splits into "/a" and "b"; in "/b" the slash is at 0, which the max raises to 1, so the folder is
// "/".
void fs_rename(const std::string& from, const std::string& to, const std::string& shown_from,
               const std::string& shown_to) {
    const auto fail_rename = [&](int err) {
        throw CommandError("cannot rename " + quoted(shown_from) + " to " + quoted(shown_to) +
                           ": " + os_error_text(err));
    };
    const FsFolder source =
        fs_open_folder(from.substr(0, std::max<std::size_t>(from.rfind('/'), 1)));
    if (source.error) fail_rename(source.error);
    const FsFolder target = fs_open_folder(to.substr(0, std::max<std::size_t>(to.rfind('/'), 1)));
    if (target.error) fail_rename(target.error);
    if (::renameat(source.fd.get(), from.substr(from.rfind('/') + 1).c_str(), target.fd.get(),
                   to.substr(to.rfind('/') + 1).c_str()) != 0)
        fail_rename(errno);
}

void fs_copy_file(const std::string& from, const std::string& to, const std::string& shown_from,
                  const std::string& shown_to) {
    const auto fail_copy = [&](int err) {
        throw CommandError("cannot copy " + quoted(shown_from) + " to " + quoted(shown_to) + ": " +
                           os_error_text(err));
    };
    const Parent source_dir = open_parent(from, "copy", shown_from);
    // O_NONBLOCK: a named pipe swapped in is not waited for; it fails the regular-file check.
    Fd source(::openat(source_dir.dir.get(), source_dir.name.c_str(),
                       O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (source.get() < 0) fail_copy(errno);
    struct stat st {};
    if (::fstat(source.get(), &st) != 0) fail_copy(errno);
    if (S_ISDIR(st.st_mode)) fail_copy(EISDIR);
    if (!S_ISREG(st.st_mode))
        throw CommandError("cannot copy " + quoted(shown_from) + ": not a regular file");
    // The target's folder is opened only after the source has passed its checks.
    const Parent target_dir = open_parent(to, "copy", shown_to);
    // Owner-only until the content is in, so a secret is never readable by others
    // meanwhile; O_EXCL with O_NOFOLLOW refuses whatever exists at `to`, a link included.
    Fd target(::openat(target_dir.dir.get(), target_dir.name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (target.get() < 0) fail_copy(errno);
    int err = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
        // An interrupted read is retried; a real error or end of file ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        if ((err = write_all(target.get(), std::string_view(buffer, static_cast<std::size_t>(n)))))
            break;
    }
    // fchmod is not subject to the umask, so the copy gets exactly the source's bits, setuid and
    // sticky included.
    if (!err && ::fchmod(target.get(), st.st_mode & 07777) != 0) err = errno;
    // The copy keeps the source's times, as `cp -p` does: a copied git index then looks as
    // fresh or as racy to git as the original, so git's own same-second guard still holds.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!err && ::futimens(target.get(), times) != 0) err = errno;
    if (!err) err = target.close();
    if (err) {
        ::unlinkat(target_dir.dir.get(), target_dir.name.c_str(), 0);
        fail_copy(err);
    }
}

}  // namespace tarsel::plugins
