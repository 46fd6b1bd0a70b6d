/*
 * Answers questions about the current process by reading /proc/self. Each function stands alone
 * and returns an empty result instead of throwing when /proc cannot be read.
 */
#include "platform/process_self.hpp"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tarsel::platform {

std::optional<std::string> own_command_line() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    if (!cmdline) return std::nullopt;
    // Reads the whole file unformatted, so the NUL bytes between arguments are kept.
    std::string raw((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (raw.empty()) return std::nullopt;
    return raw;
}

std::optional<std::string> own_executable() {
    char path[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length n; failure
    // returns -1 and is caught by n <= 0.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::nullopt;
    return std::string(path, static_cast<std::size_t>(n));
}

const char* running_executable_path() { return "/proc/self/exe"; }

std::vector<int> open_descriptors(int first) {
    std::vector<int> out;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return out;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and ".." (no digits parse), numbers below `first`, and the descriptor opendir
        // itself holds, which closedir closes before the list is returned.
        if (end == entry->d_name || *end != '\0' || fd < first || fd == own) continue;
        out.push_back(static_cast<int>(fd));
    }
    ::closedir(dir);
    return out;
}

std::optional<std::string> descriptor_path(int fd) {
    if (::access("/proc/self/fd", F_OK) != 0) return std::nullopt;
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace tarsel::platform
