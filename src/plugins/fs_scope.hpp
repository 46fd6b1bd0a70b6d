#pragma once
// Which paths the page may touch. A path is resolved the way the system resolves it (links
// followed, ".." applied to the real parent) before it is matched, so no spelling of a
// path can reach a place other than the one that was checked. Callers then operate on the
// resolved path.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::plugins {

// Longer paths cannot be passed to a system call anyway (PATH_MAX).
inline constexpr std::size_t kFsMaxPathBytes = 4096;

struct FsResolved {
    std::string path;     // absolute; the part that exists has no links, "." or ".."
    bool exists = false;  // every component exists
};

enum class FsFollow {
    All,       // the final link is followed too: reads and writes reach the link's target
    KeepLast,  // the final name is the object itself: remove and rename act on a link
};

// Resolves an absolute path. Below the deepest existing folder the rest is appended as
// written; a ".." there is refused, since what it would mean is unknowable. Throws
// CommandError naming `path` for a relative path, a NUL, an over-long path, a link loop
// or a folder that cannot be searched.
FsResolved fs_resolve(const std::string& path, FsFollow follow = FsFollow::All);

// `path` is `root` or lies below it (both resolved, compared byte for byte).
bool fs_is_within(std::string_view path, std::string_view root);

class FsScope {
public:
    // Below home, never reachable whatever the page asks: each covers itself and
    // everything below it.
    static const std::vector<std::string>& protected_names();

    // Both folders are resolved here (either may be a link, or not exist yet).
    FsScope(const std::string& home, const std::optional<std::string>& app_data);

    // The resolved path when it is in scope; otherwise throws CommandError naming `path`.
    // With KeepLast, a final link must also point into scope.
    FsResolved check(const std::string& path, FsFollow follow = FsFollow::All) const;

    // For a path that is already resolved (a change reported under a watched folder).
    bool allows(std::string_view resolved) const;

    // A protected location is `resolved` itself or lies below it: moving or deleting
    // `resolved` as a whole would reach into it.
    bool holds_protected(std::string_view resolved) const;

    const std::vector<std::string>& roots() const { return roots_; }
    const std::vector<std::string>& protected_paths() const { return protected_; }

private:
    std::vector<std::string> roots_;
    // Each protected name below the resolved home, and, where that is a link (~/.ssh kept
    // in a dotfiles folder), also the place it resolves to.
    std::vector<std::string> protected_;
};

}  // namespace tarsel::plugins
