#pragma once
// What the shell's plugins may use of the running application.
#include <functional>
#include <memory>
#include <vector>

#include "shell/event_hub.hpp"
#include "shell/web_window.hpp"
#include "shell/window_registry.hpp"

namespace tarsel::plugins {

struct PluginContext {
    shell::EventHub& events;         // events to the application page
    shell::WindowRegistry& windows;  // "main" and pop-out windows (main thread only)
    // Opens a window showing untrusted web content: its own content manager, no bridge,
    // registered under options.label, with the focus diagnostics. Main thread only;
    // nullptr before the application has started.
    std::function<shell::WebWindow*(const shell::WindowOptions& options)> open_content_window;
    // Run on the main thread just before the process ends, however it ends (quit, the
    // page's exit or restart): pending saves are written here.
    std::vector<std::function<void()>> before_exit;
    // Closes every window and lets go of the web context, so that WebKit's processes write
    // out what they hold (local storage) before the process ends. Main thread only.
    std::function<void()> close_pages;

    void run_before_exit() {
        for (const auto& hook : before_exit) hook();
        before_exit.clear();
    }
};

}  // namespace tarsel::plugins
