#include "platform/processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/unique_fd.hpp"

namespace tarsel::platform {
namespace {

// The session id in /proc/<pid>/stat, or -1 for a zombie, a vanished process or garbage.
pid_t live_session_of(const char* pid_name) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid_name);
    shell::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return -1;
    char buffer[512];
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
    if (n <= 0) return -1;
    buffer[n] = '\0';
    // The command name may hold spaces and parentheses; every field after it is numeric.
    const char* name_end = std::strrchr(buffer, ')');
    if (name_end == nullptr) return -1;
    char state = 0;
    int ppid = 0, pgrp = 0, session = 0;
    if (std::sscanf(name_end + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) != 4) return -1;
    if (state == 'Z' || state == 'X' || state == 'x') return -1;
    return session;
}

}  // namespace

std::vector<pid_t> session_members(pid_t sid) {
    std::vector<pid_t> members;
    DIR* proc = ::opendir("/proc");
    if (!proc) return members;
    while (const dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9' || std::strspn(name, "0123456789") != std::strlen(name))
            continue;
        if (live_session_of(name) == sid) members.push_back(static_cast<pid_t>(std::atol(name)));
    }
    ::closedir(proc);
    return members;
}

}  // namespace tarsel::platform
