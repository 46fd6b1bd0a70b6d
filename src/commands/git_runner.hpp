#pragma once
// Runs the git found on the application's PATH and hands back everything it said.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/args.hpp"
#include "shell/utf8.hpp"

namespace tarsel::commands {

struct GitRunResult {
    std::string stdout_text;
    std::string stderr_text;
    std::int32_t code;  // exit status, or -1 when a signal ended git
    bool success;       // exited normally with status 0
};

shell::Json to_json(const GitRunResult& result);

// Variables set on top of the inherited environment, applied in order.
using EnvOverlay = std::vector<std::pair<std::string, std::string>>;

// Runs `git <args...>` in `cwd` with LC_ALL=C (unless the overlay sets it) and stdin
// on /dev/null. A non-zero exit is a result, not an error; only a git that cannot be
// started throws CommandError("failed to execute git: ...").
GitRunResult run_git(const std::string& cwd, const std::vector<std::string>& args,
                     const std::optional<EnvOverlay>& env);

// git's output reaches the page as text.
using shell::utf8_lossy;

}  // namespace tarsel::commands
