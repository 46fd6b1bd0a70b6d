#include "app/application.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/launch_folder.hpp"
#include "app/startup_hook.hpp"
#include "build_config.hpp"
#include "commands/bench_commands.hpp"
#include "commands/host_commands.hpp"
#include "platform/paths.hpp"
#include "plugins/app_plugin.hpp"
#include "plugins/dialog_plugin.hpp"
#include "plugins/event_plugin.hpp"
#include "plugins/fs_plugin.hpp"
#include "plugins/notification_plugin.hpp"
#include "plugins/opener_plugin.hpp"
#include "plugins/path_plugin.hpp"
#include "plugins/plugin_context.hpp"
#include "plugins/process_plugin.hpp"
#include "plugins/store_plugin.hpp"
#include "plugins/webview_plugin.hpp"
#include "plugins/window_plugin.hpp"
#include "shell/asset_protocol.hpp"
#include "shell/command_dispatcher.hpp"
#include "shell/content_policy.hpp"
#include "shell/event_hub.hpp"
#include "shell/executors.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/ipc_bridge.hpp"
#include "shell/web_window.hpp"
#include "shell/window_registry.hpp"

namespace tarsel::app {
namespace {

using shell::GObjectPtr;
using shell::Json;

constexpr const char* kOpenFolderEvent = "tarsel://open-folder";
constexpr const char* kRefocusedEvent = "tarsel://window-refocused";
constexpr const char* kCloseRequestedEvent = "tarsel://close-requested";
constexpr const char* kMainLabel = "main";

const auto kProcessStart = std::chrono::steady_clock::now();

std::vector<std::string> to_vector(gchar** argv) {
    std::vector<std::string> out;
    for (; argv && *argv; ++argv) out.emplace_back(*argv);
    return out;
}

// Everything the running instance owns. Members are destroyed in reverse order: the
// window first, the pools (which may still finish queued work) before what that work uses.
struct Instance {
    explicit Instance(LaunchOptions opts) : options(std::move(opts)) {}

    LaunchOptions options;
    shell::CommandRegistry registry;
    shell::EventHub events;
    shell::Executors executors;
    shell::CommandDispatcher dispatcher{registry, executors};
    std::unique_ptr<shell::IpcBridge> bridge;
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> content;
    shell::WindowRegistry windows;
    shell::WebWindow* main_window = nullptr;  // owned by `windows`
    GtkApplication* gtk_app = nullptr;
    plugins::PluginContext plugin_context{events, windows, {}, {}};

    std::string page_url() const {
        return options.dev_url.empty() ? std::string(shell::kAppOrigin) + "/index.html"
                                       : options.dev_url;
    }
};

Instance* g_instance = nullptr;  // the GTK callbacks' view of the one instance

void write_focus_line(const std::string& label, bool focused) {
    std::fprintf(stderr, "[focus] window '%s' focused=%s\n", label.c_str(),
                 focused ? "true" : "false");
}

GObjectPtr<WebKitWebContext> make_context(const LaunchOptions& options) {
    auto data_dir = platform::app_data_dir();
    auto cache_dir = platform::app_cache_dir();
    std::string data = data_dir ? (*data_dir / "webview").string() : std::string();
    std::string cache = cache_dir ? (*cache_dir / "webview").string() : std::string();
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        data.empty()
            ? webkit_website_data_manager_new_ephemeral()
            : webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                              "base-cache-directory", cache.c_str(), nullptr));
    auto context = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(), nullptr)));
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (options.automation) webkit_web_context_set_automation_allowed(context.get(), TRUE);
    return context;
}

void register_commands(Instance& self, const std::vector<PluginSetup>& plugins) {
    for (const auto& setup : plugins) setup(self.registry, self.options);
    commands::register_host_commands(self.registry);
    if (self.options.automation) commands::register_bench_commands(self.registry);
    plugins::register_app_plugin(self.registry);
    plugins::register_event_plugin(self.registry, self.events);
    plugins::register_window_plugin(
        self.registry, [&self](const std::string& label) { return self.windows.find(label); });
    plugins::register_window_queries(self.registry, self.plugin_context);
    plugins::register_dialog_plugin(self.registry, self.plugin_context);
    plugins::register_notification_plugin(self.registry);
    plugins::register_opener_plugin(self.registry);
    plugins::register_process_plugin(self.registry, self.plugin_context);
    plugins::register_webview_plugin(self.registry, self.plugin_context);
    plugins::register_fs_plugin(self.registry, self.plugin_context);
    plugins::register_path_plugin(self.registry, self.plugin_context);
    plugins::register_store_plugin(self.registry, self.plugin_context);
    self.registry.add("page_ready", shell::CommandKind::Main,
                      [&self](shell::ArgReader&) -> shell::CommandWork {
                          return [&self]() -> shell::CommandResult {
                              const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - kProcessStart)
                                                  .count();
                              std::fprintf(stderr, "[startup] page ready after %lld ms\n",
                                           static_cast<long long>(ms));
                              self.events.page_ready();
                              return Json();
                          };
                      });
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    // The application page never opens windows of its own; pop-outs go through a plugin.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    Instance& self = *g_instance;
    if (event == WEBKIT_LOAD_STARTED) self.events.page_unloaded();
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (self.bridge->main_frame_committed(uri ? uri : "")) return;
    if (!self.options.automation) {
        // The main window only ever shows the application page.
        std::fprintf(stderr, "[ipc] the main window left the application page; reloading it\n");
        webkit_web_view_load_uri(view, self.page_url().c_str());
    }
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
    return g_instance->main_window ? g_instance->main_window->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "tarsel");
    webkit_application_info_set_version(info, build::kVersionMajor, build::kVersionMinor,
                                        build::kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

void open_main_window(GtkApplication* app, Instance& self) {
    self.context = make_context(self.options);
    shell::register_asset_protocol(self.context.get(), shell::embedded_assets(),
                                   shell::content_security_policy(shell::platform_origin()));
    self.content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

    std::vector<std::string> trusted{shell::kAppOrigin};
    if (!self.options.dev_url.empty()) trusted.push_back(shell::origin_of(self.options.dev_url));
    self.bridge = std::make_unique<shell::IpcBridge>(self.dispatcher, trusted);

    shell::WindowOptions options;
    options.label = kMainLabel;
    options.title = build::kProductName;
    options.width = 1600;
    options.height = 1000;
    options.min_width = 900;
    options.min_height = 600;
    options.decorated = false;
    options.controlled_by_automation = self.options.automation;
    self.main_window = self.windows.add(
        std::make_unique<shell::WebWindow>(app, self.context.get(), self.content.get(), options));
    self.bridge->attach(self.main_window->view(), self.content.get());

    auto* window = self.main_window;
    window->on_focus_change = [&self](bool focused) {
        write_focus_line(kMainLabel, focused);
        if (focused) self.events.emit(kRefocusedEvent, nullptr);
    };
    window->on_destroyed = [&self] {
        // Pop-out windows do not outlive the application window.
        self.main_window = nullptr;
        g_application_quit(G_APPLICATION(self.gtk_app));
    };
    window->on_close_request = [&self]() {
        // A page that listens decides itself (unsaved work) and then destroys the window.
        if (!self.events.has_listener(kCloseRequestedEvent)) return false;
        self.events.emit(kCloseRequestedEvent, nullptr);
        return true;
    };
    WebKitWebView* view = window->view();
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    if (self.options.automation) {
        g_signal_connect(self.context.get(), "automation-started",
                         G_CALLBACK(on_automation_started), nullptr);
    } else {
        webkit_web_view_load_uri(view, self.page_url().c_str());
    }
    gtk_widget_show_all(GTK_WIDGET(window->window()));
    gtk_window_present(window->window());
}

shell::WebWindow* open_content_window(Instance& self, const shell::WindowOptions& options) {
    if (!self.gtk_app || !self.context) return nullptr;
    // A content manager of its own: no bridge script, no message handler.
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto* window = self.windows.add(std::make_unique<shell::WebWindow>(
        self.gtk_app, self.context.get(), content.get(), options));
    window->on_focus_change = [label = options.label](bool focused) {
        write_focus_line(label, focused);
    };
    gtk_widget_show_all(GTK_WIDGET(window->window()));
    return window;
}

void run_startup_hook(Instance& self, const std::vector<std::string>& argv,
                      const std::filesystem::path& cwd) {
    ensure_models_dir(platform::app_data_dir());
    sweep_stale_shell_scripts(system_temp_dir());
    if (auto folder = launch_folder(argv, cwd)) self.events.emit(kOpenFolderEvent, *folder);
}

void handle_second_launch(Instance& self, const std::vector<std::string>& argv,
                          const std::filesystem::path& cwd) {
    std::fprintf(stderr,
                 "[focus] single-instance: second launch (%zu args) — focusing existing window\n",
                 argv.size());
    if (self.main_window && self.main_window->alive()) {
        GtkWindow* window = self.main_window->window();
        gtk_window_present_with_time(window, GDK_CURRENT_TIME);
        gtk_window_deiconify(window);
    }
    // Relative paths and "." mean what they meant where the second launch was typed.
    if (auto folder = launch_folder(argv, cwd)) self.events.emit(kOpenFolderEvent, *folder);
}

int on_command_line(GApplication* gapp, GApplicationCommandLine* command_line, gpointer) {
    Instance& self = *g_instance;
    gchar** raw = g_application_command_line_get_arguments(command_line, nullptr);
    std::vector<std::string> argv = to_vector(raw);
    g_strfreev(raw);
    const gchar* cwd_text = g_application_command_line_get_cwd(command_line);
    std::error_code ec;
    std::filesystem::path cwd =
        cwd_text ? std::filesystem::path(cwd_text) : std::filesystem::current_path(ec);

    if (g_application_command_line_get_is_remote(command_line)) {
        handle_second_launch(self, argv, cwd);
        return 0;
    }
    if (!self.main_window && !self.gtk_app) {
        self.gtk_app = GTK_APPLICATION(gapp);
        self.events.set_deliver([&self](const std::string& script) {
            if (!self.main_window || !self.main_window->alive()) return;
            webkit_web_view_evaluate_javascript(self.main_window->view(), script.c_str(), -1,
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
        });
        open_main_window(GTK_APPLICATION(gapp), self);
        run_startup_hook(self, argv, cwd);
    }
    return 0;
}

}  // namespace

LaunchOptions parse_launch_options(const std::vector<std::string>& argv) {
    LaunchOptions options;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "--automation") options.automation = true;
        if (argv[i].starts_with("--dev-url=")) options.dev_url = argv[i].substr(10);
    }
    if (options.dev_url.empty())
        if (const char* env = std::getenv("TARSEL_DEV_URL"); env && *env) options.dev_url = env;
    return options;
}

int run_application(int argc, char** argv, const std::vector<PluginSetup>& plugins) {
    std::vector<std::string> args(argv, argv + argc);
    auto instance = std::make_unique<Instance>(parse_launch_options(args));
    g_instance = instance.get();
    instance->plugin_context.open_content_window =
        [self = instance.get()](const shell::WindowOptions& options) {
            return open_content_window(*self, options);
        };
    register_commands(*instance, plugins);

    auto app = GObjectPtr<GtkApplication>::adopt(
        gtk_application_new(build::kBundleId, G_APPLICATION_HANDLES_COMMAND_LINE));
    g_signal_connect(app.get(), "command-line", G_CALLBACK(on_command_line), nullptr);
    const int status = g_application_run(G_APPLICATION(app.get()), argc, argv);
    if (status != 0) std::fprintf(stderr, "error while running TarselSpace\n");

    // Orderly enough: the window and the web context go first so that WebKit's own
    // processes shut down and flush storage; pool threads that are still blocked (a
    // child that never exits) must not hold the process, so it ends without joining them.
    instance->plugin_context.run_before_exit();
    instance->windows.clear();
    instance->context = {};
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tarsel::app
