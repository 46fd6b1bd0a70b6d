// The smallest fair baseline for start-up time: one GTK window with one WebKit view that
// loads a static page from memory. It reports "[startup] page ready after N ms" the way the
// application does, so both are timed alike: steady clock from process start to the moment
// the page's script reaches the native side once its first frame is painted (a task queued
// from a frame callback runs after that frame's rendering, as in the application's page).
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const auto kProcessStart = std::chrono::steady_clock::now();

constexpr const char* kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bare</title></head>
<body><p>bare window</p>
<script>
const ready = () => window.webkit.messageHandlers.ready.postMessage(null);
requestAnimationFrame(() => setTimeout(ready, 0));
</script>
</body></html>)HTML";

void on_ready(WebKitUserContentManager*, gpointer /* the message's value */, gpointer) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - kProcessStart)
                        .count();
    std::fprintf(stderr, "[startup] page ready after %lld ms\n", static_cast<long long>(ms));
    std::fflush(stderr);
}

gboolean on_terminate(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);

    // Persistent storage like the application's, but private to this run.
    gchar* data_dir = g_dir_make_tmp("bare-window-XXXXXX", nullptr);
    if (!data_dir) {
        std::fprintf(stderr, "bare_window: cannot create a temporary folder\n");
        return 1;
    }
    const std::string base = data_dir;
    g_free(data_dir);
    const std::string data = base + "/data";
    const std::string cache = base + "/cache";

    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    auto* context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager, nullptr));
    g_object_unref(manager);
    webkit_web_context_set_sandbox_enabled(context, TRUE);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_ready), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "ready");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The application's window size, so both paint the same area.
    gtk_window_set_default_size(GTK_WINDOW(window), 1600, 1000);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // Ended with SIGTERM by the benchmark; quit cleanly so the temporary folder goes too.
    g_unix_signal_add(SIGTERM, on_terminate, nullptr);
    g_unix_signal_add(SIGINT, on_terminate, nullptr);

    webkit_web_view_load_html(view, kPage, "bare://localhost/");
    gtk_widget_show_all(window);
    gtk_main();

    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(gtk_main_quit),
                                         nullptr);
    gtk_widget_destroy(window);
    g_object_unref(context);
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return 0;
}
