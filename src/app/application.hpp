#pragma once
// The TarselSpace process: single instance, the main window and its page, the bridge,
// the start-up hook, second launches and focus changes.
#include <functional>
#include <string>
#include <vector>

namespace tarsel::shell {
class CommandRegistry;
class EventHub;
}  // namespace tarsel::shell

namespace tarsel::app {

struct LaunchOptions {
    // Started by WebKitWebDriver: the driver navigates, the window is automation-controlled.
    bool automation = false;
    // Load the page from this development server instead of the embedded files.
    std::string dev_url;
};

// Splits the application's own flags off the command line; everything else is kept for the
// launch-folder rule (which skips flags anyway).
LaunchOptions parse_launch_options(const std::vector<std::string>& argv);

// A plugin that lives outside the core registers its commands through one of these; the
// event hub tells it when the page it serves goes away.
using PluginSetup =
    std::function<void(shell::CommandRegistry&, const LaunchOptions&, shell::EventHub&)>;

// Runs the application with the given plugins (registered in this order, before the
// shell's own); returns the process exit status.
int run_application(int argc, char** argv, const std::vector<PluginSetup>& plugins);

}  // namespace tarsel::app
