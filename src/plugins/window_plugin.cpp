/*
 * Registers "plugin:window|…" commands that read or change a window's GTK state. Almost every
 * command goes through add: it reads an optional label, "main" by default, with the arguments,
 * then resolves it through the WindowLookup when the work runs and rejects missing or dead windows
 * before the action. register_window_plugin accepts any lookup. register_window_queries builds one
 * over context.windows and adds the position, monitor, cursor and theme queries. Sizes and
 * positions are multiplied by a widget or monitor scale factor, so they are reported in device
 * pixels.
 */
#include "plugins/window_plugin.hpp"

#include <algorithm>
#include <cctype>

namespace tarsel::plugins {
namespace {

using shell::CommandError;
using shell::Json;
using shell::WebWindow;

using WindowAction = std::function<Json(WebWindow&)>;

// The lookup and action are copied into the handler. The label is resolved on every call, never
// cached.
void add(shell::CommandRegistry& registry, const WindowLookup& lookup, const char* name,
         WindowAction action) {
    registry.add(std::string("plugin:window|") + name, shell::CommandKind::Main,
                 [lookup, action](shell::ArgReader& args) -> shell::CommandWork {
                     std::string label = args.optional_string("label").value_or("main");
                     return [lookup, action, label]() -> shell::CommandResult {
                         WebWindow* window = lookup(label);
                         // A window the lookup still returns but that is no longer alive is
                         // treated as absent.
                         if (!window || !window->alive())
                             throw CommandError("window not found: " + label);
                         return action(*window);
                     };
                 });
}

// A GTK window gets its GdkWindow only once realized. Before that, every state query here answers
// false.
bool has_state(WebWindow& w, GdkWindowState state) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window()));
    return gdk && (gdk_window_get_state(gdk) & state);
}

// Turns logical pixels into device pixels. For example, 640×480 at scale 2 gives 1280×960.
Json size_json(int width, int height, int scale) {
    return Json{{"width", width * scale}, {"height", height * scale}};
}

Json point_json(int x, int y, int scale) { return Json{{"x", x * scale}, {"y", y * scale}}; }

// Returns null for a null monitor. Geometry and work area (the area left after panels) are in
// logical pixels and are scaled by that monitor's own factor. The name is the model string, or
// null when there is none.
Json monitor_json(GdkMonitor* monitor) {
    if (!monitor) return Json();
    GdkRectangle area, work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{{"name", model ? Json(model) : Json()},
                {"size", size_json(area.width, area.height, scale)},
                {"position", point_json(area.x, area.y, scale)},
                {"scaleFactor", scale},
                {"workArea",
                 {{"position", point_json(work.x, work.y, scale)},
                  {"size", size_json(work.width, work.height, scale)}}}};
}

GdkDisplay* display_of(WebWindow& w) { return gtk_widget_get_display(GTK_WIDGET(w.window())); }

// Lists the monitors in index order, 0 to n-1. The list is empty when the display has none.
std::vector<GdkMonitor*> monitors_of(GdkDisplay* display) {
    std::vector<GdkMonitor*> out;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
        out.push_back(gdk_display_get_monitor(display, i));
    return out;
}

// Takes the name by value, because it is lowercased in place. Any "dark" substring counts, so
// "Adwaita:dark" and "Yaru-Dark" give true, as does prefer_dark alone.
bool is_dark_theme(bool prefer_dark, std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return prefer_dark || name.find("dark") != std::string::npos;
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
    // One body shared by two command names, so both behave identically.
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
    // Before the window is realized, both is_minimized and is_fullscreen answer false.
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
    // These four capabilities are answered with true whatever the window's state.
    for (const char* name : {"is_maximizable", "is_minimizable", "is_closable", "is_enabled"})
        add(registry, lookup, name, [](WebWindow&) { return Json(true); });
    add(registry, lookup, "title", [](WebWindow& w) {
        const char* title = gtk_window_get_title(w.window());
        // A window without a title reports "".
        return Json(title ? title : "");
    });
    // Registered by hand because it needs a required "value". A missing or non-text value is
    // rejected before the work runs, just as the label is.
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
    add(registry, lookup, "scale_factor",
        [](WebWindow& w) { return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w.window()))); });
    // Reports the view's allocation, that is the page area without the title bar, scaled by the
    // window's factor. outer_size below uses the GTK window's size instead.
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
        // Destroys the widget directly, so the close request that gtk_window_close goes through
        // does not happen.
        gtk_widget_destroy(GTK_WIDGET(w.window()));
        return Json();
    });
    add(registry, lookup, "start_dragging", [](WebWindow& w) {
        // Fails when the window's begin_drag returns false.
        if (!w.begin_drag()) throw CommandError("start_dragging needs a mouse press in the window");
        return Json();
    });
}

void register_window_queries(shell::CommandRegistry& registry, PluginContext& context) {
    // Captures `context` by reference, so every command registered here expects `context` to
    // outlive the registry.
    const WindowLookup lookup = [&context](const std::string& label) {
        return context.windows.find(label);
    };
    registry.add("plugin:window|get_all_windows", shell::CommandKind::Main,
                 [&context](shell::ArgReader&) -> shell::CommandWork {
                     return [&context]() -> shell::CommandResult {
                         return Json(context.windows.labels());
                     };
                 });
    // The top-left corner of the page's area and of the whole frame, on the screen.
    add(registry, lookup, "inner_position", [](WebWindow& w) {
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window()));
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window()));
        int x = 0, y = 0, view_x = 0, view_y = 0;
        if (gdk) gdk_window_get_origin(gdk, &x, &y);
        gtk_widget_translate_coordinates(GTK_WIDGET(w.view()), GTK_WIDGET(w.window()), 0, 0,
                                         &view_x, &view_y);
        return point_json(x + view_x, y + view_y, scale);
    });
    // The frame extents include decorations. Before realization, the zeroed rectangle gives (0,0).
    add(registry, lookup, "outer_position", [](WebWindow& w) {
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window()));
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window()));
        GdkRectangle frame{};
        if (gdk) gdk_window_get_frame_extents(gdk, &frame);
        return point_json(frame.x, frame.y, scale);
    });
    add(registry, lookup, "current_monitor", [](WebWindow& w) {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window()));
        // Returns null when the window has no GdkWindow yet.
        return monitor_json(gdk ? gdk_display_get_monitor_at_window(display_of(w), gdk) : nullptr);
    });
    add(registry, lookup, "primary_monitor", [](WebWindow& w) {
        GdkMonitor* primary = gdk_display_get_primary_monitor(display_of(w));
        auto all = monitors_of(display_of(w));
        // Falls back to the first monitor when no primary is set, and to null when there are no
        // monitors.
        return monitor_json(primary ? primary : all.empty() ? nullptr : all.front());
    });
    add(registry, lookup, "available_monitors", [](WebWindow& w) {
        Json out = Json::array();
        for (GdkMonitor* monitor : monitors_of(display_of(w))) out.push_back(monitor_json(monitor));
        return out;
    });
    // x and y are compared in device pixels, against each monitor's geometry times its own scale.
    // Left and top edges are inclusive, right and bottom exclusive, and the first match is
    // returned. For example, a 1920×1080 monitor at (1920,0) with scale 1 matches (2000,500), and
    // a point on no monitor gives null.
    registry.add("plugin:window|monitor_from_point", shell::CommandKind::Main,
                 [lookup](shell::ArgReader& args) -> shell::CommandWork {
                     std::string label = args.optional_string("label").value_or("main");
                     const double x = args.number("x"), y = args.number("y");
                     return [lookup, label, x, y]() -> shell::CommandResult {
                         WebWindow* window = lookup(label);
                         if (!window) throw CommandError("window not found: " + label);
                         for (GdkMonitor* monitor : monitors_of(display_of(*window))) {
                             GdkRectangle area;
                             gdk_monitor_get_geometry(monitor, &area);
                             const int scale = gdk_monitor_get_scale_factor(monitor);
                             if (x >= area.x * scale && x < (area.x + area.width) * scale &&
                                 y >= area.y * scale && y < (area.y + area.height) * scale)
                                 return monitor_json(monitor);
                         }
                         return Json();
                     };
                 });
    // Reports the default seat's pointer in screen coordinates. Without a pointer device, the
    // result is (0,0).
    add(registry, lookup, "cursor_position", [](WebWindow& w) {
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display_of(w)));
        int x = 0, y = 0;
        if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
        return point_json(x, y, gtk_widget_get_scale_factor(GTK_WIDGET(w.window())));
    });
    add(registry, lookup, "is_always_on_top",
        [](WebWindow& w) { return Json(has_state(w, GDK_WINDOW_STATE_ABOVE)); });
    // GTK_THEME ("Adwaita:dark") overrides the configured theme name.
    add(registry, lookup, "theme", [](WebWindow&) {
        gboolean prefer_dark = FALSE;
        gchar* name = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                     "gtk-theme-name", &name, nullptr);
        const char* forced = g_getenv("GTK_THEME");
        // A non-empty GTK_THEME wins, then the configured theme name, then "". For example,
        // GTK_THEME="Adwaita:dark" makes the answer "dark" even with a light configured theme.
        const std::string theme = forced && *forced ? forced : name ? name : "";
        // `theme` already holds its own copy, so the string from g_object_get can be freed here.
        g_free(name);
        return Json(is_dark_theme(prefer_dark, theme) ? "dark" : "light");
    });
    // Concepts of other systems' window managers.
    add(registry, lookup, "activity_name", [](WebWindow&) { return Json(); });
    add(registry, lookup, "scene_identifier", [](WebWindow&) { return Json(); });
}

}  // namespace tarsel::plugins
