#pragma once
#include <functional>
#include <string>

#include "plugins/plugin_context.hpp"
#include "shell/command_registry.hpp"
#include "shell/web_window.hpp"

namespace tarsel::plugins {

// Finds a live window by label; nullptr when there is none.
using WindowLookup = std::function<shell::WebWindow*(const std::string& label)>;

// Window control for the page's own title bar: "plugin:window|…", all on the main thread.
void register_window_plugin(shell::CommandRegistry& registry, WindowLookup lookup);

// The window and screen queries: get_all_windows, positions, monitors, cursor, theme.
void register_window_queries(shell::CommandRegistry& registry, PluginContext& context);

}  // namespace tarsel::plugins
