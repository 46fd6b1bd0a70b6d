#include "app/main_window.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "app/caret_blink.hpp"
#include "app/main_navigation.hpp"
#include "build_config.hpp"
#include "platform/paths.hpp"
#include "shell/asset_protocol.hpp"
#include "shell/content_policy.hpp"

namespace tarsel::app {
namespace {

using shell::GObjectPtr;

constexpr const char* kRefocusedEvent = "tarsel://window-refocused";
constexpr const char* kCloseRequestedEvent = "tarsel://close-requested";
constexpr const char* kMainLabel = "main";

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

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    Instance& self = *static_cast<Instance*>(data);
    // Only a new document replaces the page: a load that starts and never commits (an
    // empty answer, a refused download) leaves its listeners and watches in place.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    self.events.page_unloaded();
    const char* uri = webkit_web_view_get_uri(view);
    if (self.bridge->main_frame_committed(uri ? uri : "")) return;
    if (!self.options.automation) {
        // The main window only ever shows the application page.
        std::fprintf(stderr, "[ipc] the main window left the application page; reloading it\n");
        webkit_web_view_load_uri(view, self.page_url().c_str());
    }
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "ran out of memory";
        default:
            return "was ended";
    }
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    Instance& self = *static_cast<Instance*>(data);
    std::fprintf(stderr, "[ipc] the page's web process %s; reloading the page\n",
                 termination_text(reason));
    // The page is gone with its listeners and watches, and the terminals it showed: the
    // reloaded page restores the workspace from its saved session and starts new ones.
    self.events.page_unloaded();
    webkit_web_view_load_uri(view, self.page_url().c_str());
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto& self = *static_cast<Instance*>(data);
    return self.main_window ? self.main_window->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "tarsel");
    webkit_application_info_set_version(info, build::kVersionMajor, build::kVersionMinor,
                                        build::kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

}  // namespace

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
    // The app's scheme is registered as local (no web page may load it), and WebKit keeps
    // every local page in an origin of its own file unless this is on: without it the page
    // can start no web worker, not even from a blob: address it made itself. The content
    // security policy still keeps file: addresses out of scripts, frames and requests.
    webkit_settings_set_allow_file_access_from_file_urls(webkit_web_view_get_settings(view), TRUE);
    guard_main_window(view,
                      [&self](std::string_view uri) { return self.bridge->is_trusted_url(uri); });
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &self);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &self);
    if (self.options.automation) {
        g_signal_connect(self.context.get(), "automation-started",
                         G_CALLBACK(on_automation_started), &self);
    } else {
        webkit_web_view_load_uri(view, self.page_url().c_str());
    }
    keep_caret_blink_short(window->window());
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

}  // namespace tarsel::app
