#pragma once
// The TarselSpace process: single instance, the main window and its page, the bridge,
// the start-up hook, second launches and focus changes.
#include <string>
#include <vector>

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

// Runs the application; returns the process exit status.
int run_application(int argc, char** argv);

}  // namespace tarsel::app
