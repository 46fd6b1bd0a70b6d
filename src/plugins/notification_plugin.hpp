#pragma once
#include "shell/command_registry.hpp"

namespace tarsel::plugins {

// Desktop notifications for the page: "plugin:notification|…", on the worker pool.
void register_notification_plugin(shell::CommandRegistry& registry);

}  // namespace tarsel::plugins
