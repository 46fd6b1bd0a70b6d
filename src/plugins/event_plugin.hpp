#pragma once
#include "shell/command_registry.hpp"
#include "shell/event_hub.hpp"

namespace tarsel::plugins {

// "plugin:event|…": the page's listeners as the native side sees them, and events the
// page sends to itself through the core.
void register_event_plugin(shell::CommandRegistry& registry, shell::EventHub& hub);

}  // namespace tarsel::plugins
