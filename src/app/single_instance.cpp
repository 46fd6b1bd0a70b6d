/*
 * Handles GApplication's "command-line" signal for the first and later launches. A local first
 * launch stores the GtkApplication and installs event delivery, which evaluates scripts in the
 * main view. It then opens the main window and runs the start-up housekeeping. A remote command
 * line, forwarded from another launch, raises the existing window and passes on its folder and
 * deep link.
 */
#include "app/single_instance.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/launch_folder.hpp"
#include "app/main_window.hpp"
#include "app/startup_hook.hpp"
#include "platform/paths.hpp"

namespace tarsel::app {
namespace {

constexpr const char* kOpenFolderEvent = "tarsel://open-folder";

std::vector<std::string> to_vector(gchar** argv) {
    std::vector<std::string> out;
    // A null argv gives an empty vector.
    for (; argv && *argv; ++argv) out.emplace_back(*argv);
    return out;
}

void run_startup_hook(Instance& self, const std::vector<std::string>& argv,
                      const std::filesystem::path& cwd) {
    ensure_models_dir(platform::app_data_dir());
    sweep_stale_shell_scripts(system_temp_dir());
    sweep_store_temp_files(platform::app_data_dir());
    if (auto folder = launch_folder(argv, cwd)) self.events.emit(kOpenFolderEvent, *folder);
    self.deep_links.launched_with(argv);
}

void handle_second_launch(Instance& self, const std::vector<std::string>& argv,
                          const std::filesystem::path& cwd) {
    std::fprintf(stderr,
                 "[focus] single-instance: second launch (%zu args) — focusing existing window\n",
                 argv.size());
    if (self.main_window && self.main_window->alive()) {
        GtkWindow* window = self.main_window->window();
        gtk_window_present_with_time(window, GDK_CURRENT_TIME);
        // Deiconifying after presenting brings back a minimized window.
        gtk_window_deiconify(window);
    }
    // Relative paths and "." mean what they meant where the second launch was typed.
    if (auto folder = launch_folder(argv, cwd)) self.events.emit(kOpenFolderEvent, *folder);
    // The desktop opens a link of the application's scheme by launching it with the link.
    self.deep_links.opened(argv);
}

int on_command_line(GApplication* gapp, GApplicationCommandLine* command_line, gpointer data) {
    Instance& self = *static_cast<Instance*>(data);
    gchar** raw = g_application_command_line_get_arguments(command_line, nullptr);
    std::vector<std::string> argv = to_vector(raw);
    // The strings are copied into `argv` before the GLib array is freed.
    g_strfreev(raw);
    const gchar* cwd_text = g_application_command_line_get_cwd(command_line);
    std::error_code ec;
    std::filesystem::path cwd =
        cwd_text ? std::filesystem::path(cwd_text) : std::filesystem::current_path(ec);

    if (g_application_command_line_get_is_remote(command_line)) {
        handle_second_launch(self, argv, cwd);
        return 0;
    }
    // Only the first local command line builds the window. Later ones find gtk_app set and do
    // nothing.
    if (!self.main_window && !self.gtk_app) {
        self.gtk_app = GTK_APPLICATION(gapp);
        // Installed before the window opens and before the hook emits. Scripts are dropped while
        // no live main window exists.
        self.events.set_deliver([&self](const std::string& script) {
            if (!self.main_window || !self.main_window->alive()) return;
            webkit_web_view_evaluate_javascript(self.main_window->view(), script.c_str(), -1,
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
        });
        open_main_window(GTK_APPLICATION(gapp), self);
        // Runs after open_main_window, so the open-folder event goes to a window that already
        // exists.
        run_startup_hook(self, argv, cwd);
    }
    return 0;
}

}  // namespace

void handle_command_lines(GtkApplication* app, Instance& self) {
    // `self` is the signal's user data, so it must outlive the connection.
    g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), &self);
}

}  // namespace tarsel::app
