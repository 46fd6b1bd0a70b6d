/*
 * Resolves per-user data and cache directories through GLib's XDG lookups and appends the bundle
 * id, giving nullopt instead of a relative path when the base is unset or empty.
 */
#include "platform/paths.hpp"

#include <glib.h>

#include "build_config.hpp"

namespace tarsel::platform {
namespace {

std::optional<std::filesystem::path> under(const char* base) {
    if (!base || !*base) return std::nullopt;
    return std::filesystem::path(base) / build::kBundleId;
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir() { return under(g_get_user_data_dir()); }

std::optional<std::filesystem::path> app_cache_dir() { return under(g_get_user_cache_dir()); }

}  // namespace tarsel::platform
