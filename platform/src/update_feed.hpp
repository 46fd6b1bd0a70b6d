#pragma once
// Signed update manifests served from a folder: one file per target and architecture,
// "<target>-<arch>.json", holding the newest release ({version, url, signature, notes?,
// pub_date?}). The signature is made offline with the release key; the service never holds it.
#include <optional>
#include <string>
#include <vector>

namespace tarsel::platform {

// "1.4.10" → {1, 4, 10}; a leading "v" and a "-suffix" or "+build" are ignored. nullopt when
// it is not a dotted version.
std::optional<std::vector<long>> parse_version(std::string_view text);

}  // namespace tarsel::platform
