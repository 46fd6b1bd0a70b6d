#pragma once
// Windows that show web content from the internet: "plugin:webview|…", on the main
// thread. Such a window has no bridge, and its navigations stay on http and https.
#include <string>
#include <string_view>

#include "plugins/plugin_context.hpp"
#include "shell/command_registry.hpp"

namespace tarsel::plugins {

// A label for a new window: 1 to 64 of [A-Za-z0-9_-], and never the application's own
// "main". Returns the problem, or an empty string when the label is fine.
std::string webview_label_problem(std::string_view label);

// Whether a content window may navigate to `uri`: http and https, and the empty documents
// about:blank and about:srcdoc (they take the origin of the page that made them).
bool webview_may_navigate(std::string_view uri);

void register_webview_plugin(shell::CommandRegistry& registry, PluginContext& context);

}  // namespace tarsel::plugins
