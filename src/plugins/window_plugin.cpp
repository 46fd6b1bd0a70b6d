#include "plugins/window_plugin.hpp"

namespace tarsel::plugins {
namespace {

using shell::CommandError;
using shell::Json;
using shell::WebWindow;

using WindowAction = std::function<Json(WebWindow&)>;

void add(shell::CommandRegistry& registry, const WindowLookup& lookup, const char* name,
         WindowAction action) {
    registry.add(std::string("plugin:window|") + name, shell::CommandKind::Main,
                 [lookup, action](shell::ArgReader& args) -> shell::CommandWork {
                     std::string label = args.optional_string("label").value_or("main");
                     return [lookup, action, label]() -> shell::CommandResult {
                         WebWindow* window = lookup(label);
                         if (!window || !window->alive())
                             throw CommandError("window not found: " + label);
                         return action(*window);
                     };
                 });
}

bool has_state(WebWindow& w, GdkWindowState state) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window()));
    return gdk && (gdk_window_get_state(gdk) & state);
}

Json size_json(int width, int height, int scale) {
    return Json{{"width", width * scale}, {"height", height * scale}};
}

}  // namespace

void register_window_plugin(shell::CommandRegistry& registry, WindowLookup lookup) {
    add(registry, lookup, "minimize", [](WebWindow& w) {
        gtk_window_iconify(w.window());
        return Json();
    });
    add(registry, lookup, "maximize", [](WebWindow& w) {
        gtk_window_maximize(w.window());
        return Json();
    });
    add(registry, lookup, "unmaximize", [](WebWindow& w) {
        gtk_window_unmaximize(w.window());
        return Json();
    });
    const auto toggle = [](WebWindow& w) {
        if (gtk_window_is_maximized(w.window()))
            gtk_window_unmaximize(w.window());
        else
            gtk_window_maximize(w.window());
        return Json();
    };
    add(registry, lookup, "toggle_maximize", toggle);
    add(registry, lookup, "internal_toggle_maximize", toggle);
    add(registry, lookup, "is_maximized",
        [](WebWindow& w) { return Json(static_cast<bool>(gtk_window_is_maximized(w.window()))); });
    add(registry, lookup, "is_minimized",
        [](WebWindow& w) { return Json(has_state(w, GDK_WINDOW_STATE_ICONIFIED)); });
    add(registry, lookup, "is_fullscreen",
        [](WebWindow& w) { return Json(has_state(w, GDK_WINDOW_STATE_FULLSCREEN)); });
    add(registry, lookup, "is_focused",
        [](WebWindow& w) { return Json(static_cast<bool>(gtk_window_is_active(w.window()))); });
    add(registry, lookup, "is_visible", [](WebWindow& w) {
        return Json(static_cast<bool>(gtk_widget_is_visible(GTK_WIDGET(w.window()))));
    });
    add(registry, lookup, "is_decorated",
        [](WebWindow& w) { return Json(static_cast<bool>(gtk_window_get_decorated(w.window()))); });
    add(registry, lookup, "is_resizable",
        [](WebWindow& w) { return Json(static_cast<bool>(gtk_window_get_resizable(w.window()))); });
    for (const char* name : {"is_maximizable", "is_minimizable", "is_closable", "is_enabled"})
        add(registry, lookup, name, [](WebWindow&) { return Json(true); });
    add(registry, lookup, "title", [](WebWindow& w) {
        const char* title = gtk_window_get_title(w.window());
        return Json(title ? title : "");
    });
    registry.add("plugin:window|set_title", shell::CommandKind::Main,
                 [lookup](shell::ArgReader& args) -> shell::CommandWork {
                     std::string label = args.optional_string("label").value_or("main");
                     std::string title = args.string("value");
                     return [lookup, label, title]() -> shell::CommandResult {
                         WebWindow* window = lookup(label);
                         if (!window || !window->alive())
                             throw CommandError("window not found: " + label);
                         gtk_window_set_title(window->window(), title.c_str());
                         return Json();
                     };
                 });
    add(registry, lookup, "scale_factor", [](WebWindow& w) {
        return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w.window())));
    });
    add(registry, lookup, "inner_size", [](WebWindow& w) {
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(w.view()), &a);
        return size_json(a.width, a.height, gtk_widget_get_scale_factor(GTK_WIDGET(w.window())));
    });
    add(registry, lookup, "outer_size", [](WebWindow& w) {
        int width = 0, height = 0;
        gtk_window_get_size(w.window(), &width, &height);
        return size_json(width, height, gtk_widget_get_scale_factor(GTK_WIDGET(w.window())));
    });
    // A close request goes through the same path as the user's: the page may keep the
    // window open (unsaved editor tabs); `destroy` closes without asking.
    add(registry, lookup, "close", [](WebWindow& w) {
        gtk_window_close(w.window());
        return Json();
    });
    add(registry, lookup, "destroy", [](WebWindow& w) {
        gtk_widget_destroy(GTK_WIDGET(w.window()));
        return Json();
    });
    add(registry, lookup, "start_dragging", [](WebWindow& w) {
        if (!w.begin_drag()) throw CommandError("start_dragging needs a mouse press in the window");
        return Json();
    });
}

}  // namespace tarsel::plugins
