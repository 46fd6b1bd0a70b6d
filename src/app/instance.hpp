#pragma once
// Everything the running instance owns, shared by the main window and the command line.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "plugins/deep_link_plugin.hpp"
#include "plugins/plugin_context.hpp"
#include "shell/command_dispatcher.hpp"
#include "shell/command_registry.hpp"
#include "shell/event_hub.hpp"
#include "shell/executors.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/ipc_bridge.hpp"
#include "shell/web_window.hpp"
#include "shell/window_registry.hpp"

namespace tarsel::app {

// Members are destroyed in reverse order: the window first, the pools (which may still
// finish queued work) before what that work uses.
struct Instance {
    explicit Instance(LaunchOptions opts) : options(std::move(opts)) {}
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    LaunchOptions options;
    shell::CommandRegistry registry;
    shell::EventHub events;
    shell::Executors executors;
    shell::CommandDispatcher dispatcher{registry, executors};
    std::unique_ptr<shell::IpcBridge> bridge;
    shell::GObjectPtr<WebKitWebContext> context;
    shell::GObjectPtr<WebKitUserContentManager> content;
    shell::WindowRegistry windows;
    shell::WebWindow* main_window = nullptr;  // owned by `windows`
    GtkApplication* gtk_app = nullptr;
    plugins::PluginContext plugin_context{events, windows, {}, {}, {}};
    plugins::DeepLinks deep_links{[this](const std::string& event, const shell::Json& payload) {
        events.emit(event, payload);
    }};

    // The application page: the embedded files, or the development server.
    std::string page_url() const;
};

// Registers the plugins (in their order), then the shell's own commands.
void register_commands(Instance& self, const std::vector<PluginSetup>& plugins);

}  // namespace tarsel::app
