#include "shell/command_error.hpp"

#include <cstring>

namespace tarsel::shell {

std::string os_error_text(int errno_value) {
    // strerror_r's GNU form may return a static string instead of filling the buffer.
    char buffer[256];
    return ::strerror_r(errno_value, buffer, sizeof buffer);
}

}  // namespace tarsel::shell
