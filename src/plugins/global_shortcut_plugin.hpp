#pragma once
#include "shell/command_registry.hpp"
#include "shell/event_hub.hpp"

namespace tarsel::plugins {

// Presses and releases of registered shortcuts: {shortcut, state: "Pressed" | "Released"}.
inline constexpr const char* kGlobalShortcutEvent = "global-shortcut://event";

// "plugin:global-shortcut|register" and unregister ({shortcuts: [accelerator, …]}) and
// is_registered ({shortcut}), on the main thread.
void register_global_shortcut_plugin(shell::CommandRegistry& registry, shell::EventHub& events);

}  // namespace tarsel::plugins
