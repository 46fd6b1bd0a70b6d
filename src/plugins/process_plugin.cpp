#include "plugins/process_plugin.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/session_bus.hpp"
#include "plugins/process_relaunch.hpp"
#include "shell/glib_ptr.hpp"

namespace tarsel::plugins {
namespace {

using shell::CommandError;
using shell::Json;

struct Ending {
    bool restart = false;
    int code = 0;
};

struct ProcessState {
    PluginContext* context = nullptr;
    std::optional<LaunchImage> image;  // nullopt when the system did not tell
    std::string image_problem;
    std::optional<Ending> ending;
    gulong shutdown_handler = 0;
};

ProcessState g_state;  // main thread only
std::mutex g_restart_program_lock;
std::optional<std::string> g_restart_program;  // set by an installed update

// The bus answers only once the name is free, so a new start cannot find the old owner.
void release_bus_name(GApplication* app) {
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    const char* id = g_application_get_application_id(app);
    if (!bus || !id) return;
    shell::GErrorHolder error;
    if (!platform::call_method(bus, platform::bus_daemon("ReleaseName"), g_variant_new("(s)", id),
                               "(u)", 2000, error.out()))
        std::fprintf(stderr, "[process] could not give up the bus name %s: %s\n", id,
                     error.message());
}

void on_shutdown(GApplication* app, gpointer) {
    if (!g_state.ending) return;
    const Ending ending = *g_state.ending;
    // Pending saves, then the windows and their pages, as at any quit.
    g_state.context->run_before_exit();
    g_state.context->windows.clear();
    std::fflush(nullptr);
    if (ending.restart) {
        release_bus_name(app);
        {
            std::lock_guard lock(g_restart_program_lock);
            if (g_restart_program) g_state.image->exe = *g_restart_program;
        }
        std::fprintf(stderr, "[process] restarting %s\n", g_state.image->exe.c_str());
        std::fflush(nullptr);
        exec_launch_image(*g_state.image);
        std::fprintf(stderr, "[process] restart failed: %s\n", std::strerror(errno));
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
    std::_Exit(ending.code);
}

void end_application(Ending ending) {
    GApplication* app = g_application_get_default();
    if (!app) throw CommandError("the application is not running yet");
    g_state.ending = ending;
    if (!g_state.shutdown_handler)
        g_state.shutdown_handler =
            g_signal_connect(app, "shutdown", G_CALLBACK(on_shutdown), nullptr);
    // The pages close while the main loop still runs, as when the user closes the window:
    // WebKit's processes then write out what they hold (local storage) before the end.
    if (g_state.context->close_pages) {
        g_state.context->run_before_exit();
        g_state.context->close_pages();
    }
    g_application_quit(app);
}

}  // namespace

void set_restart_program(const std::string& program) {
    std::lock_guard lock(g_restart_program_lock);
    g_restart_program = program;
}

void register_process_plugin(shell::CommandRegistry& registry, PluginContext& context) {
    g_state.context = &context;
    try {
        g_state.image = capture_launch_image();
    } catch (const std::exception& e) {
        g_state.image_problem = e.what();
    }
    registry.add("plugin:process|exit", shell::CommandKind::Main,
                 [](shell::ArgReader& args) -> shell::CommandWork {
                     const int code =
                         static_cast<int>(args.optional_integer("code", 0, 255).value_or(0));
                     return [code]() -> shell::CommandResult {
                         end_application(Ending{false, code});
                         return Json();
                     };
                 });
    registry.add(
        "plugin:process|restart", shell::CommandKind::Main,
        [](shell::ArgReader&) -> shell::CommandWork {
            return []() -> shell::CommandResult {
                if (!g_state.image)
                    throw CommandError("restart is not possible: " + g_state.image_problem);
                end_application(Ending{true, 0});
                return Json();
            };
        });
}

}  // namespace tarsel::plugins
