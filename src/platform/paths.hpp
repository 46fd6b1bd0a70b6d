#pragma once
// Where the application keeps its files on this operating system.
#include <filesystem>
#include <optional>

namespace tarsel::platform {

// The application data directory ($XDG_DATA_HOME/<bundle id>); nullopt when no home
// or data folder can be determined.
std::optional<std::filesystem::path> app_data_dir();

// The application cache directory ($XDG_CACHE_HOME/<bundle id>).
std::optional<std::filesystem::path> app_cache_dir();

}  // namespace tarsel::platform
