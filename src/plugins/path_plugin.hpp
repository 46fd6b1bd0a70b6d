#pragma once
// "plugin:path|…": path text operations and the system's well-known folders.
#include "plugins/plugin_context.hpp"
#include "shell/command_registry.hpp"

namespace tarsel::plugins {

void register_path_plugin(shell::CommandRegistry& registry, PluginContext& context);

}  // namespace tarsel::plugins
