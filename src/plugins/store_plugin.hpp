#pragma once
// "plugin:store|…": key-value stores saved as JSON files in the application data folder.
#include <optional>
#include <string>

#include "plugins/plugin_context.hpp"
#include "shell/command_registry.hpp"

namespace tarsel::plugins {

void register_store_plugin(shell::CommandRegistry& registry, PluginContext& context);

// Stores in `app_data` instead of the application data folder.
void register_store_plugin(shell::CommandRegistry& registry, std::optional<std::string> app_data);

}  // namespace tarsel::plugins
