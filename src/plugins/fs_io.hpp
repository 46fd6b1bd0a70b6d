#pragma once
// File operations on paths that were already resolved and checked (fs_scope). Each
// failure throws CommandError with the system's reason and the path as the page wrote it
// (`shown`).
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/unique_fd.hpp"

namespace tarsel::plugins {

// A folder reached by walking down from the root without following any link, so a link
// swapped in after the path was checked cannot redirect what follows; every operation
// below works relative to such a descriptor.
struct FsFolder {
    shell::UniqueFd fd;  // O_PATH; closed with its owner
    int error = 0;       // why the folder could not be reached (a link on the way: ENOTDIR)
};

// Walks to `path` (resolved, absolute). With `create_missing`, missing folders on the way
// are made (as mkdir -p; something else at the last name: EEXIST).
FsFolder fs_open_folder(const std::string& path, bool create_missing = false);

struct FsFolderEntry {
    std::string name;
    bool is_folder = false;  // a folder itself, never a link to one
};

// The entries of the folder open on `dir` (any descriptor of it, O_PATH too), without "."
// and ".."; returns 0, or the errno that stopped the listing.
int fs_list_folder(int dir, std::vector<FsFolderEntry>& out);

// Larger files are refused rather than loaded whole into memory and sent to the page.
inline constexpr std::uint64_t kFsMaxReadBytes = 256ull << 20;

// `before_loading`, when given, learns the file's size before any memory is taken for it
// (and may throw to stop the read).
std::vector<std::uint8_t> fs_read_file(
    const std::string& path, const std::string& shown, std::uint64_t max_bytes = kFsMaxReadBytes,
    const std::function<void(std::uint64_t size)>& before_loading = {});

struct FsWriteOptions {
    bool append = false;
    bool create = true;  // a missing file is created; otherwise its absence is an error
};

// Replacing writes are atomic (see fs_write_atomic); appends append in place.
void fs_write_file(const std::string& path, const std::string& shown, std::string_view data,
                   FsWriteOptions options = {});

// Writes `data` to a new file beside `path`, flushes it to disk and renames it over
// `path`, so `path` holds either the old or the new content whatever happens. The new
// file gets `mode` when given (an existing file's), else the default for new files.
void fs_write_atomic(const std::string& path, const std::string& shown, std::string_view data,
                     std::optional<mode_t> mode = std::nullopt);

// Names fs_write_atomic gives its temporary files; a watch does not report them.
bool fs_is_temp_name(std::string_view name);

struct FsDirEntry {
    std::string name;
    bool is_directory = false;  // these two follow a link to its target
    bool is_file = false;
    bool is_symlink = false;
};

// Sorted by name.
std::vector<FsDirEntry> fs_read_dir(const std::string& path, const std::string& shown);

struct FsWalkLimits {
    std::size_t max_files = 5000;
    int max_depth = 8;  // levels of folders below the start that are read
    std::vector<std::string> hidden;   // names neither listed nor entered
    std::vector<std::string> skipped;  // folder names not entered
};

// The files below the folder `path` (resolved), as paths relative to it: depth first,
// in each folder its folders before its files, each by name. Links to folders are not
// entered, so a walk cannot loop or leave the tree. A folder that cannot be read counts as
// empty; what `allowed` refuses (given its resolved path) is neither listed nor entered.
// Stops at `max_files`.
std::vector<std::string> fs_walk_files(const std::string& path, const std::string& shown,
                                       const FsWalkLimits& limits,
                                       const std::function<bool(std::string_view)>& allowed);

// With `recursive`, missing parents are created and an existing folder is no error.
void fs_make_dir(const std::string& path, const std::string& shown, bool recursive);

// Removes a file, a link (never its target) or a folder; with `recursive`, a folder with
// its content, without following any link inside it.
void fs_remove(const std::string& path, const std::string& shown, bool recursive);

void fs_rename(const std::string& from, const std::string& to, const std::string& shown_from,
               const std::string& shown_to);

// Copies the regular file `from` to the new file `to` with the same mode bits and times. An
// existing `to` (a link too) is never replaced; a failed copy leaves no `to` behind.
void fs_copy_file(const std::string& from, const std::string& to, const std::string& shown_from,
                  const std::string& shown_to);

}  // namespace tarsel::plugins
