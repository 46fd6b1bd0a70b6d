#pragma once
// "plugin:updater|…": signed self-update from the platform service. `check` asks the
// service's update endpoint for a newer version; `download` fetches its package and checks
// its signature against the key built into the application; `install` switches a
// user-local installation to it; `download_and_install` does both. Download progress goes
// to the page as "updater://download-progress" events. Nothing is installed without a
// good signature.
#include "plugins/plugin_context.hpp"
#include "shell/command_registry.hpp"

namespace tarsel::plugins {

inline constexpr const char* kDownloadProgressEvent = "updater://download-progress";

// The update path for this build: "/api/updates/linux/<arch>/<version>".
std::string update_path(const std::string& current_version);

void register_updater_plugin(shell::CommandRegistry& registry, PluginContext& context);

}  // namespace tarsel::plugins
