#pragma once
// What the shell's plugins may use of the running application.
#include <functional>
#include <memory>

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
};

}  // namespace tarsel::plugins
