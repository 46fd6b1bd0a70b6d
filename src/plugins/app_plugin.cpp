/*
 * Registers the "plugin:app|…" commands as constants computed once at registration. Each command
 * ignores its arguments and answers its stored JSON value.
 */
#include "plugins/app_plugin.hpp"

#include <webkit2/webkit2.h>

#include "build_config.hpp"
#include "plugins/release_stamp.hpp"

namespace tarsel::plugins {
namespace {

void add_constant(shell::CommandRegistry& registry, const char* name, shell::Json value) {
    registry.add(std::string("plugin:app|") + name, shell::CommandKind::Async,
                 [value](shell::ArgReader&) -> shell::CommandWork {
                     return [value]() -> shell::CommandResult { return value; };
                 });
}

}  // namespace

void register_app_plugin(shell::CommandRegistry& registry) {
    add_constant(registry, "version", release_version());
    add_constant(registry, "name", build::kProductName);
    add_constant(registry, "identifier", build::kBundleId);
    add_constant(registry, "bundle_type", nullptr);
    add_constant(registry, "supports_multiple_windows", true);
    // The WebKit numbers come from the library loaded at run time, joined as major.minor.micro.
    add_constant(registry, "shell_version",
                 std::string("tarsel-shell ") + release_version() + " (WebKitGTK " +
                     std::to_string(webkit_get_major_version()) + "." +
                     std::to_string(webkit_get_minor_version()) + "." +
                     std::to_string(webkit_get_micro_version()) + ")");
}

}  // namespace tarsel::plugins
