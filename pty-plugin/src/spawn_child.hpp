#pragma once
// Starting one program on a new pseudo-terminal, as the leader of its own session.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/unique_fd.hpp"

namespace tarsel::pty {

using shell::UniqueFd;

struct SpawnRequest {
    // A name without a slash is looked up through the PATH of the child's environment
    // (the inherited one unless `env` sets PATH), as execvp does.
    std::string file;
    std::vector<std::string> args;  // after the program name
    std::uint16_t cols = 80;
    std::uint16_t rows = 24;
    std::optional<std::string> cwd;  // none: the application's working directory
    // Laid over the inherited environment in this order; a given name replaces the
    // inherited entry in place, a new one is appended.
    std::vector<std::pair<std::string, std::string>> env;
};

struct StartedChild {
    UniqueFd master;  // non-blocking, close-on-exec
    pid_t pid = -1;   // also its session id and process group id
    UniqueFd pidfd;
};

// Throws CommandError "failed to spawn <file>: <reason>" when the program cannot be
// started (missing, not executable, bad directory); no child is left behind then.
StartedChild start_child(const SpawnRequest& request);

}  // namespace tarsel::pty
