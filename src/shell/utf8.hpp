#pragma once
// Text for the page, which only takes valid UTF-8.
#include <string>
#include <string_view>

namespace tarsel::shell {

// Decodes `bytes` as UTF-8, replacing each maximal ill-formed subpart with U+FFFD;
// everything else, NUL included, is kept.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tarsel::shell
