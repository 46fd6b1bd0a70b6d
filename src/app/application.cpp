#include "app/application.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/instance.hpp"
#include "app/main_navigation.hpp"
#include "app/main_window.hpp"
#include "app/single_instance.hpp"
#include "build_config.hpp"

namespace tarsel::app {

LaunchOptions parse_launch_options(const std::vector<std::string>& argv) {
    LaunchOptions options;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "--automation") options.automation = true;
        if (argv[i].starts_with("--dev-url=")) options.dev_url = argv[i].substr(10);
    }
    if (options.dev_url.empty())
        if (const char* env = std::getenv("TARSEL_DEV_URL"); env && *env) options.dev_url = env;
    // The page shown gets the bridge: only one served from this machine.
    if (const std::string problem = dev_url_problem(options.dev_url);
        !options.dev_url.empty() && !problem.empty()) {
        std::fprintf(
            stderr, "[ipc] the development page %s is not trusted: %s; showing the built-in page\n",
            shell::Json(options.dev_url)
                .dump(-1, ' ', false, shell::Json::error_handler_t::replace)
                .c_str(),
            problem.c_str());
        options.dev_url.clear();
    }
    return options;
}

int run_application(int argc, char** argv, const std::vector<PluginSetup>& plugins) {
    std::vector<std::string> args(argv, argv + argc);
    auto instance = std::make_unique<Instance>(parse_launch_options(args));
    instance->plugin_context.open_content_window =
        [self = instance.get()](const shell::WindowOptions& options) {
            return open_content_window(*self, options);
        };
    // The window and the web context go first so that WebKit's own processes shut down and
    // flush storage, however the application ends.
    instance->plugin_context.close_pages = [self = instance.get()] {
        self->windows.clear();
        self->context = {};
    };
    register_commands(*instance, plugins);

    auto app = shell::GObjectPtr<GtkApplication>::adopt(
        gtk_application_new(build::kBundleId, G_APPLICATION_HANDLES_COMMAND_LINE));
    handle_command_lines(app.get(), *instance);
    const int status = g_application_run(G_APPLICATION(app.get()), argc, argv);
    if (status != 0) std::fprintf(stderr, "error while running TarselSpace\n");

    // Pool threads that are still blocked (a child that never exits) must not hold the
    // process, so it ends without joining them.
    instance->plugin_context.run_before_exit();
    instance->plugin_context.close_pages();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tarsel::app
