#pragma once
// The one error type a command throws. Its text reaches the page unchanged as the
// rejection of the call, so it must be the finished, user-facing message.
#include <stdexcept>
#include <string>

namespace tarsel::shell {

class CommandError : public std::runtime_error {
public:
    explicit CommandError(const std::string& message) : std::runtime_error(message) {}
};

// "<prefix><system error text>" for a failed system call, e.g. "link_dir failed: File exists".
std::string os_error_text(int errno_value);

}  // namespace tarsel::shell
