#pragma once
// "plugin:store|…": key-value stores saved as JSON files in the application data folder.
#include <memory>
#include <optional>
#include <string>

#include "plugins/plugin_context.hpp"
#include "plugins/store_state.hpp"
#include "shell/command_registry.hpp"

namespace tarsel::plugins {

void register_store_plugin(shell::CommandRegistry& registry, PluginContext& context);

// Stores in `app_data` instead of the application data folder.
std::shared_ptr<StoreRegistry> register_store_plugin(shell::CommandRegistry& registry,
                                                     std::optional<std::string> app_data);

}  // namespace tarsel::plugins
