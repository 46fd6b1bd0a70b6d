#pragma once
// File bytes as text for the page, which only takes valid UTF-8.
#include <string>
#include <string_view>
#include <vector>

#include "shell/utf8.hpp"

namespace tarsel::plugins {

// Each invalid sequence becomes one U+FFFD; everything else, NUL included, is kept.
using shell::utf8_lossy;

// Lines without their "\n" or "\r\n"; a final line ending does not start another line.
std::vector<std::string> fs_split_lines(std::string_view text);

}  // namespace tarsel::plugins
