/*
 * Starts the application with one setup callback. That callback registers the pty plugin, passing
 * on the launch's automation option, then the voice commands with the shared voice state. It also
 * ties terminal lifetime to the page: when the page unloads, every terminal session is ended.
 */
#include <cstdio>

#include "app/application.hpp"
#include "pty_plugin.hpp"
#include "shell/event_hub.hpp"
#include "voice_commands.hpp"

int main(int argc, char** argv) {
    return tarsel::app::run_application(
        argc, argv,
        {[](tarsel::shell::CommandRegistry& registry, const tarsel::app::LaunchOptions& options,
            tarsel::shell::EventHub& events) {
            auto& sessions =
                tarsel::pty::register_pty_plugin(registry, {.automation = options.automation});
            // Nobody can see or end a terminal once its page is gone, so it goes too.
            events.on_page_unloaded([&sessions] {
                // A count of zero prints nothing, so an unload with no terminals open stays quiet.
                if (const auto ended = sessions.kill_all())
                    std::fprintf(stderr, "[pty] the page went away; ended %zu terminal(s)\n",
                                 ended);
            });
            tarsel::voice::register_voice_commands(registry, events,
                                                   tarsel::voice::app_voice_state());
        }});
}
