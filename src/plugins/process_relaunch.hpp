#pragma once
// What it takes to start this process again as it was started: the binary, the arguments,
// the working folder and the signal state it inherited.
#include <signal.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarsel::plugins {

struct LaunchImage {
    std::string exe;  // the binary's path when the process started
    std::vector<std::string> argv;
    std::string cwd;
    sigset_t blocked{};
    std::vector<int> ignored;  // signals that were set to be ignored
};

// A NUL-separated command line (platform::own_command_line) as a list of arguments.
std::vector<std::string> split_cmdline(std::string_view raw);

// Reads this process's image; call it early, before anything changes the folder or the
// signal state. Throws std::runtime_error when the system does not tell.
LaunchImage capture_launch_image();

// Replaces this process with a fresh start of `image`: the working folder and signal
// state restored, no descriptor past stderr inherited. Returns only if exec failed,
// with errno set.
void exec_launch_image(const LaunchImage& image);

}  // namespace tarsel::plugins
