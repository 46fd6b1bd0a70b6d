#pragma once
// Symbolic links to folders (worktree links). Removal only ever touches the link itself.
#include <string>

namespace tarsel::commands {

// Creates a symlink at `link` holding `target` verbatim; the target need not exist.
void link_dir(const std::string& link, const std::string& target);

// Removes the symlink at `link`. Nothing there is success; anything that is not a symlink
// is refused, so a real folder is never deleted through this call.
void unlink_dir(const std::string& link);

}  // namespace tarsel::commands
