/*
 * Checks `<root>/bin/zsh`, then `<root>/bin/bash`, and keeps each name whose path is a regular
 * file this process may execute, so the list keeps that order and can be empty; a filesystem error
 * counts as absent.
 */
#include "commands/login_shells.hpp"

#include <unistd.h>

namespace tarsel::commands {

std::vector<std::string> available_login_shells(const std::filesystem::path& root) {
    std::vector<std::string> shells;
    for (const char* name : {"zsh", "bash"}) {
        const std::filesystem::path program = root / "bin" / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(program, ec) && ::access(program.c_str(), X_OK) == 0) {
            shells.emplace_back(name);
        }
    }
    return shells;
}

}  // namespace tarsel::commands
