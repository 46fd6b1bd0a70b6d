#pragma once
// Release versions ("1.4.10", "2.0.0-rc.1") and which of two is newer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::plugins {

struct ReleaseVersion {
    std::vector<unsigned long> numbers;  // at least three: "1.2" is 1.2.0
    std::vector<std::string> pre;  // "-rc.1" → {"rc", "1"}; a pre-release is older than its release
};

// nullopt unless `text` is a dotted version, with an optional leading "v", "-pre-release"
// and "+build" (the build is ignored).
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// -1, 0 or 1.
int compare_versions(const ReleaseVersion& a, const ReleaseVersion& b);

// True when `candidate` is a version newer than `current`; false when either is not one.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace tarsel::plugins
