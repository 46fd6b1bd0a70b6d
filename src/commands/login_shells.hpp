#pragma once
// The login shells a terminal pane may start on this machine.
#include <filesystem>
#include <string>
#include <vector>

namespace tarsel::commands {

// Names ("zsh", "bash", in that order of preference) whose program under `<root>/bin`
// exists and is executable. `root` is "/" outside tests.
std::vector<std::string> available_login_shells(const std::filesystem::path& root = "/");

}  // namespace tarsel::commands
