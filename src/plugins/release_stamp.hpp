#pragma once
// The release settings a built binary carries (its version and the key its updates must be
// signed with), kept in fixed-size fields that release tooling may rewrite in the binary:
// one build can be published under a new version or for another signing key without
// compiling it again. Each field is "<marker><value>" padded with NUL bytes.
#include <string>

namespace tarsel::plugins {

// Markers: "tarsel-release-version=" (a 96-byte field) and "tarsel-release-updater-key="
// (320 bytes).
std::string release_version();
// Empty when the build has no updater key.
std::string updater_public_key();

}  // namespace tarsel::plugins
