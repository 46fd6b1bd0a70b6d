/*
 * Splits text into lines, removing a "\r" only where it comes right before a "\n"; empty text
 * gives no lines.
 */
#include "plugins/fs_text.hpp"

#include <cstdint>

namespace tarsel::plugins {

std::vector<std::string> fs_split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // next differs from end only when a "\n" was found, so "a\r\nb\r" gives "a" and "b\r".
        if (next != end && line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        at = next;
    }
    return lines;
}

}  // namespace tarsel::plugins
