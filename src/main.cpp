#include "app/application.hpp"
#include "pty_plugin.hpp"

int main(int argc, char** argv) {
    return tarsel::app::run_application(
        argc, argv,
        {[](tarsel::shell::CommandRegistry& registry, const tarsel::app::LaunchOptions& options) {
            tarsel::pty::register_pty_plugin(registry, {.automation = options.automation});
        }});
}
