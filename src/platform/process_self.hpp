#pragma once
// What the operating system tells about this process (on Linux, through /proc).
#include <optional>
#include <string>
#include <vector>

namespace tarsel::platform {

// The raw, NUL-separated command line this process was started with; nullopt when it
// cannot be read.
std::optional<std::string> own_command_line();

// The path of the running binary; nullopt when it cannot be read.
std::optional<std::string> own_executable();

// A path that names the running binary even after its file was replaced or removed.
const char* running_executable_path();

// The descriptors this process has open, from `first` up; empty when they cannot be listed.
std::vector<int> open_descriptors(int first);

// A path that reaches the file `fd` is open on, not through any link; nullopt when the
// system offers no such path.
std::optional<std::string> descriptor_path(int fd);

}  // namespace tarsel::platform
