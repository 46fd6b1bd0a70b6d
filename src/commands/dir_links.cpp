#include "commands/dir_links.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/command_error.hpp"

namespace tarsel::commands {

void link_dir(const std::string& link, const std::string& target) {
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        throw shell::CommandError("link_dir failed: " + shell::os_error_text(errno));
    }
}

void unlink_dir(const std::string& link) {
    struct stat info {};
    if (::lstat(link.c_str(), &info) != 0) {
        if (errno == ENOENT) return;
        throw shell::CommandError("unlink_dir failed: " + shell::os_error_text(errno));
    }
    if (!S_ISLNK(info.st_mode)) {
        throw shell::CommandError("unlink_dir refused: not a link: " + link);
    }
    // Someone else may have removed it since the lstat; the outcome is the one asked for.
    if (::unlink(link.c_str()) != 0 && errno != ENOENT) {
        throw shell::CommandError("unlink_dir failed: " + shell::os_error_text(errno));
    }
}

}  // namespace tarsel::commands
