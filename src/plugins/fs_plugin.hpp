#pragma once
// "plugin:fs|…": the page's access to the user's files, limited to the home folder and the
// application data folder, minus the places that hold credentials (fs_scope).
#include <optional>
#include <string>

#include "plugins/fs_read_budget.hpp"
#include "plugins/plugin_context.hpp"
#include "shell/command_registry.hpp"
#include "shell/event_hub.hpp"

namespace tarsel::plugins {

struct FsRoots {
    std::string home;
    std::optional<std::string> app_data;
};

// Watch changes reach the page as this prefix followed by the watch id.
inline constexpr const char* kFsWatchEventPrefix = "tarsel://fs-watch/";

// The user's home folder and the application data folder.
void register_fs_plugin(shell::CommandRegistry& registry, PluginContext& context);

void register_fs_plugin(shell::CommandRegistry& registry, shell::EventHub& events, FsRoots roots,
                        FsReadBudget::Limits reads = {});

}  // namespace tarsel::plugins
