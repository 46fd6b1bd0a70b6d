#pragma once
// A top-level window holding one web view. The application's chrome is drawn by the page,
// so the window has no system decorations.
#include <cstdint>
#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tarsel::shell {

struct WindowOptions {
    std::string label;
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool decorated = true;
    bool controlled_by_automation = false;
};

class WebWindow {
public:
    WebWindow(GtkApplication* app, WebKitWebContext* context, WebKitUserContentManager* content,
              const WindowOptions& options);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    const std::string& label() const { return label_; }
    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }
    bool alive() const { return window_ != nullptr; }

    // Starts a move of the window from the last mouse press inside it.
    bool begin_drag();

    // Asked when the user or the page closes the window; returning true keeps it open.
    std::function<bool()> on_close_request;
    std::function<void(bool focused)> on_focus_change;
    std::function<void()> on_destroyed;

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_active(GObject*, GParamSpec*, gpointer self);
    static gboolean on_button(GtkWidget*, GdkEventButton*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);

    std::string label_;
    GtkWindow* window_ = nullptr;  // owned by GTK; cleared when destroyed
    WebKitWebView* view_ = nullptr;
    struct Press {
        guint button = 0;
        gint x_root = 0, y_root = 0;
        guint32 time = 0;
    } last_press_;
};

}  // namespace tarsel::shell
