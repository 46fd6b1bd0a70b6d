#pragma once
// The folder named on the command line, if any, to open as the first workspace.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarsel::app {

// Looks at the first argument after argv[0] that is not a flag. "." means `cwd`; a URL
// (a deep link handed over by the desktop) is not a folder; anything else is resolved
// against `cwd` and must be an existing directory. Never throws.
std::optional<std::string> launch_folder(const std::vector<std::string>& argv,
                                         const std::filesystem::path& cwd);

}  // namespace tarsel::app
