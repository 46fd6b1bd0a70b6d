/*
 * Resolves absolute paths one component at a time with lstat and readlink, the way the kernel
 * walks them, and then matches the link-free result against two lists built once by the FsScope
 * constructor: the resolved roots and the protected locations below home. A protected match always
 * wins over a root match. check() pairs resolution with matching and raises errors that name the
 * caller's path, while allows() and holds_protected() work on paths that are already resolved.
 */
#include "plugins/fs_scope.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

using shell::CommandError;
using shell::os_error_text;

// The system's own limit on links followed while resolving one path (Linux: 40).
constexpr int kMaxLinks = 40;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

[[noreturn]] void fail_os(const std::string& path, int err) {
    throw CommandError("cannot resolve " + quoted(path) + ": " + os_error_text(err));
}

// The components of `path` in reverse order, so the next one is at the back. A trailing
// separator becomes a final "." so that, as for the system, it demands a folder.
void push_components(std::string_view path, std::vector<std::string>& stack) {
    // Empty components from repeated separators are dropped: "/a//b/" yields a, b, "." and the
    // stack receives ".", b, a, so "a" comes off first.
    std::vector<std::string> forward;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (end > at) forward.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    // The size check keeps "/" alone from turning into a ".".
    if (path.size() > 1 && path.back() == '/') forward.emplace_back(".");
    stack.insert(stack.end(), forward.rbegin(), forward.rend());
}

std::string joined(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string parent_of(const std::string& path) {
    const auto slash = path.rfind('/');
    // Both "/a" and "/" map to "/", so ".." at the root stays at the root, as it does for the
    // kernel.
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string read_link(const std::string& original, const std::string& link) {
    // readlink adds no terminator, and a result that fills the whole buffer may have been cut
    // short, so it is refused as too long.
    std::string target(kFsMaxPathBytes, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) fail_os(original, errno);
    if (static_cast<std::size_t>(n) >= target.size()) fail_os(original, ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(n));
    return target;
}

void validate(const std::string& path) {
    if (path.size() > kFsMaxPathBytes)
        throw CommandError("the path is longer than " + std::to_string(kFsMaxPathBytes) + " bytes");
    if (path.find('\0') != std::string::npos)
        throw CommandError("the path contains a NUL character");  // it would cut the message
    if (path.empty() || path.front() != '/')
        throw CommandError(quoted(path) + " is not an absolute path");
}

// Walks the components from the root, as the kernel does, but stops touching the disk at
// the first name that does not exist.
FsResolved walk(const std::string& original, std::vector<std::string> pending) {
    // resolved is always the link-free prefix walked so far, and at_folder says whether that
    // prefix is a folder, so a "." or ".." after a file fails with ENOTDIR. links counts every
    // link met during the whole walk.
    std::string resolved = "/";
    bool exists = true;
    bool at_folder = true;
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        // Once a name is missing, the rest is joined as written without touching the disk.
        if (!exists) {
            if (name == "..")
                throw CommandError(quoted(original) +
                                   " goes up (\"..\") from a folder that does not exist");
            if (name != ".") resolved = joined(resolved, name);
            continue;
        }
        if (name == "." || name == "..") {
            if (!at_folder) fail_os(original, ENOTDIR);
            if (name == "..") resolved = parent_of(resolved);
            continue;
        }
        std::string candidate = joined(resolved, name);
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0) {
            const int err = errno;
            // ENOENT and ENOTDIR (a file used as a folder) both mean the name does not exist;
            // other errors, such as a denied search, abort.
            if (err != ENOENT && err != ENOTDIR) fail_os(original, err);
            exists = false;
            resolved = std::move(candidate);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) fail_os(original, ELOOP);
            const std::string target = read_link(original, candidate);
            if (target.empty()) fail_os(original, ENOENT);
            // The target's components go on top of the pending stack, so they are walked before
            // the rest of the path. A relative target starts from the link's folder, because
            // resolved was not advanced to the link; for example a link "/h/l" with target "../x"
            // and remaining "f" walks "..", "x", "f" from "/h".
            push_components(target, pending);
            if (target.front() == '/') resolved = "/";
            continue;
        }
        at_folder = S_ISDIR(st.st_mode);
        resolved = std::move(candidate);
    }
    return {resolved, exists};
}

}  // namespace

// With KeepLast the final name is split off, its parent is walked with every link followed, and
// the name itself is only lstat'ed, so a link (even a dangling one) resolves to its own location.
FsResolved fs_resolve(const std::string& path, FsFollow follow) {
    validate(path);
    std::vector<std::string> components;
    push_components(path, components);
    // front() is the final component because the stack is reversed. A final "." or "..", or a
    // trailing separator, leaves no name to keep, so the whole path is followed.
    const bool last_is_name = !components.empty() && components.front() != "." &&
                              components.front() != ".." && path.back() != '/';
    if (follow == FsFollow::All || !last_is_name) return walk(path, std::move(components));

    std::string last = std::move(components.front());
    components.erase(components.begin());
    FsResolved parent = walk(path, std::move(components));
    FsResolved out{joined(parent.path, last), false};
    struct stat st {};
    if (parent.exists) {
        if (::lstat(out.path.c_str(), &st) == 0) {
            out.exists = true;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            fail_os(path, errno);
        }
    }
    return out;
}

bool fs_is_within(std::string_view path, std::string_view root) {
    // The boundary test keeps "/home/ab" from counting as inside "/home/a": the byte after the
    // root must be "/" or the path must end there.
    if (root == "/") return path.starts_with('/');
    return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

const std::vector<std::string>& FsScope::protected_names() {
    static const std::vector<std::string> names{
        ".ssh",
        ".aws",
        ".gnupg",
        ".config/gh",
        ".config/gcloud",
        ".kube",
        ".docker/config.json",
        ".netrc",
        ".npmrc",
        ".git-credentials",
        ".pgpass",
        ".claude",
        ".claude.json",
        ".codex",
        ".azure",
        ".oci",
    };
    return names;
}

// Roots are added in order, home then app_data, and a folder whose resolution throws is simply
// left out of roots_.
FsScope::FsScope(const std::string& home, const std::optional<std::string>& app_data) {
    // A folder that cannot be resolved (unset, relative) grants nothing.
    const auto add_root = [this](const std::string& folder) -> std::optional<std::string> {
        try {
            roots_.push_back(fs_resolve(folder).path);
            return roots_.back();
        } catch (const CommandError&) {
            return std::nullopt;
        }
    };
    const auto resolved_home = add_root(home);
    if (app_data) add_root(*app_data);
    // Without a resolvable home the names are still protected as written.
    const std::string base = resolved_home.value_or(home);
    for (const std::string& name : protected_names()) {
        // The lexical entry is always kept; a resolved form is added only when it differs, so a
        // missing name adds one entry and a "~/.ssh" link to "/h/u/dot/ssh" adds both.
        std::string lexical = joined(base, name);
        protected_.push_back(lexical);
        try {
            FsResolved target = fs_resolve(lexical);
            if (target.path != lexical) protected_.push_back(target.path);
        } catch (const CommandError&) {
            // Unresolvable (unsearchable, a loop): nothing can be reached through it either.
        }
    }
}

// Protected entries take precedence: a path below a protected entry is refused even when it lies
// inside a root.
bool FsScope::allows(std::string_view resolved) const {
    const auto within = [resolved](const std::string& root) {
        return fs_is_within(resolved, root);
    };
    return std::none_of(protected_.begin(), protected_.end(), within) &&
           std::any_of(roots_.begin(), roots_.end(), within);
}

// The arguments are reversed from allows(): this asks whether a protected entry lies at or below
// resolved, so the home folder itself answers true.
bool FsScope::holds_protected(std::string_view resolved) const {
    return std::any_of(protected_.begin(), protected_.end(),
                       [resolved](const std::string& p) { return fs_is_within(p, resolved); });
}

FsResolved FsScope::check(const std::string& path, FsFollow follow) const {
    const auto require = [&](const std::string& resolved) {
        for (const std::string& p : protected_)
            if (fs_is_within(resolved, p))
                throw CommandError(quoted(path) + " is a protected location");
        for (const std::string& root : roots_)
            if (fs_is_within(resolved, root)) return;
        throw CommandError(quoted(path) + " is outside the folders TarselSpace may access");
    };
    FsResolved resolved = fs_resolve(path, follow);
    require(resolved.path);
    // For an existing final link, the place it leads to is checked as well, so a link inside scope
    // that points outside it, or into a protected entry, is refused.
    if (follow == FsFollow::KeepLast && resolved.exists) {
        struct stat st {};
        if (::lstat(resolved.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            require(fs_resolve(path, FsFollow::All).path);
    }
    return resolved;
}

}  // namespace tarsel::plugins
