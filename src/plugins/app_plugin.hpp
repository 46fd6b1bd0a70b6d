#pragma once
#include "shell/command_registry.hpp"

namespace tarsel::plugins {

// "plugin:app|…": the application's identity.
void register_app_plugin(shell::CommandRegistry& registry);

}  // namespace tarsel::plugins
