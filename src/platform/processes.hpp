#pragma once
// What the operating system tells about other processes (on Linux, through /proc).
#include <sys/types.h>

#include <vector>

namespace tarsel::platform {

// The live processes of session `sid` (zombies left out); empty when none or when the
// system cannot be asked.
std::vector<pid_t> session_members(pid_t sid);

}  // namespace tarsel::platform
