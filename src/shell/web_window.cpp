/*
 * Creates a GTK application window holding one WebKit view, sized and decorated from the given
 * options, and connects GTK signals to static handlers. Those handlers forward close, focus and
 * destroy events to the optional std::function hooks. The view's button presses are recorded so
 * that begin_drag can start a window move from the last one. When GTK destroys the window, both
 * pointers are cleared, so alive() turns false and the destructor does nothing further.
 */
#include "shell/web_window.hpp"

#include <cstdio>

namespace tarsel::shell {

WebWindow::WebWindow(GtkApplication* app, WebKitWebContext* context,
                     WebKitUserContentManager* content, const WindowOptions& options)
    : label_(options.label) {
    window_ = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_title(window_, options.title.c_str());
    gtk_window_set_default_size(window_, options.width, options.height);
    gtk_window_set_decorated(window_, options.decorated);
    gtk_window_set_resizable(window_, TRUE);
    // Hints are set only when a minimum is given; GDK_HINT_MIN_SIZE makes GTK read only the two
    // min fields.
    if (options.min_width > 0 || options.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = options.min_width;
        geometry.min_height = options.min_height;
        gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }

    // The console is echoed to stdout whenever TARSEL_CONSOLE is set, whatever its value.
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-access-clipboard", TRUE,
        "enable-back-forward-navigation-gestures", FALSE, "enable-page-cache", FALSE,
        "enable-write-console-messages-to-stdout", g_getenv("TARSEL_CONSOLE") != nullptr, nullptr);
    view_ = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
        settings, "is-controlled-by-automation", options.controlled_by_automation, nullptr));
    g_object_unref(settings);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
    // A page closing itself destroys the window directly, so on_close_request is not asked.
    g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
}

WebWindow::~WebWindow() {
    if (window_) {
        // Disconnected first, so destroying the window does not run on_destroy and the hooks on an
        // object being torn down.
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
}

bool WebWindow::begin_drag() {
    // A button of 0 means no press has been recorded yet.
    if (!window_ || last_press_.button == 0) return false;
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), last_press_.x_root,
                               last_press_.y_root, last_press_.time);
    return true;
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    // With no hook set, FALSE is returned and GTK goes on to destroy the window.
    return (w->on_close_request && w->on_close_request()) ? TRUE : FALSE;
}

void WebWindow::on_active(GObject*, GParamSpec*, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    if (w->on_focus_change) w->on_focus_change(gtk_window_is_active(w->window_));
}

gboolean WebWindow::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    if (event->type == GDK_BUTTON_PRESS)
        w->last_press_ = {event->button, static_cast<gint>(event->x_root),
                          static_cast<gint>(event->y_root), event->time};
    return FALSE;  // the page still gets the click
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    w->window_ = nullptr;
    w->view_ = nullptr;
    if (w->on_destroyed) w->on_destroyed();
}

}  // namespace tarsel::shell
