#pragma once
// The model providers whose keys a user can save, and the check for a key's text.
#include <algorithm>
#include <array>
#include <string_view>

namespace tarsel::platform {

inline constexpr std::array<std::string_view, 5> kKeyProviders{"anthropic", "openai", "google",
                                                               "groq", "openrouter"};

inline bool is_key_provider(std::string_view name) {
    return std::find(kKeyProviders.begin(), kKeyProviders.end(), name) != kKeyProviders.end();
}

// Keys travel in an HTTP header upstream: printable ASCII only, so no header can be forged.
inline bool is_header_safe(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace tarsel::platform
