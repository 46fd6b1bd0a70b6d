// Pasting into a real GTK window on a private X server (see with_x_server).
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "shell/command_error.hpp"
#include "text_injection.hpp"

namespace tarsel::voice {
namespace {

using Clock = std::chrono::steady_clock;

// Dispatches main-loop events without blocking until the condition holds or the limit passes.
// Window mapping, key delivery and the clipboard restore all happen through the main loop.
bool spin_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = Clock::now() + limit;
    while (!condition() && Clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    return condition();
}

// Keeps the main loop running for a fixed time, letting a pending restore timeout fire or fail to
// change anything.
void spin_for(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

// Blocking read of the clipboard text; it gives "(none)" when the clipboard holds no text, for
// example an image.
std::string clipboard_text() {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "(none)";
    g_free(text);
    return out;
}

void set_clipboard(const std::string& text) {
    // A length of -1 tells GTK to measure the text up to its terminating NUL.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
}

// A top-level window with one text field that has the keyboard; remembers the modifiers
// of the last V key it saw.
class TestWindow {
public:
    // The window class goes through a deprecated call. The terminal test passes "xterm" here and
    // expects Control+Shift+V.
    explicit TestWindow(const char* wm_class = nullptr) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        if (wm_class) {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_window_set_wmclass(GTK_WINDOW(window_), wm_class, wm_class);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        entry_ = gtk_entry_new();
        gtk_container_add(GTK_CONTAINER(window_), entry_);
        g_signal_connect(window_, "key-press-event", G_CALLBACK(&TestWindow::on_key), this);
        gtk_widget_show_all(window_);
        gtk_widget_grab_focus(entry_);
        // Waits until the window is mapped, then asks for focus and waits until it is active, so
        // that the synthetic keys reach this entry.
        EXPECT_TRUE(spin_until([this] { return gtk_widget_get_mapped(window_); }));
        gdk_window_focus(gtk_widget_get_window(window_), GDK_CURRENT_TIME);
        EXPECT_TRUE(spin_until([this] { return gtk_window_is_active(GTK_WINDOW(window_)) != 0; }));
    }
    ~TestWindow() { gtk_widget_destroy(window_); }
    std::string text() const { return gtk_entry_get_text(GTK_ENTRY(entry_)); }
    GdkModifierType paste_modifiers() const { return paste_mods_; }

private:
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
        // Lowercasing the keyval lets a Shift+V press (keyval V) count too. Only the Control and
        // Shift bits are kept, and returning FALSE lets the entry still perform the paste.
        if (gdk_keyval_to_lower(event->keyval) == GDK_KEY_v)
            static_cast<TestWindow*>(data)->paste_mods_ = static_cast<GdkModifierType>(
                event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
        return FALSE;
    }
    GtkWidget* window_;
    GtkWidget* entry_;
    GdkModifierType paste_mods_ = static_cast<GdkModifierType>(0);
};

TEST(Inject, TheFieldInFrontGetsTheTextAndTheOldClipboardComesBack) {
    TestWindow window;
    set_clipboard("what the user had");
    // With a 300 ms delay, the entry gets the text first and the clipboard holds it until the
    // restore brings back the earlier text.
    inject_text("dictated words", 300);
    EXPECT_TRUE(spin_until([&] { return window.text() == "dictated words"; })) << window.text();
    // A non-terminal window gets plain Control+V.
    EXPECT_EQ(window.paste_modifiers(), GDK_CONTROL_MASK);
    EXPECT_EQ(clipboard_text(), "dictated words");
    EXPECT_TRUE(spin_until([] { return clipboard_text() == "what the user had"; }));
}

TEST(Inject, WhatTheUserCopiesDuringTheDelayStays) {
    TestWindow window;
    set_clipboard("old");
    inject_text("new words", 300);
    EXPECT_TRUE(spin_until([&] { return window.text() == "new words"; }));
    // When the 300 ms restore fires, the clipboard no longer matches the injected text, so the new
    // copy is left alone. The 600 ms wait outlasts the delay.
    set_clipboard("copied meanwhile");
    spin_for(std::chrono::milliseconds(600));
    EXPECT_EQ(clipboard_text(), "copied meanwhile");
}

TEST(Inject, AClipboardWithoutTextKeepsTheInjectedText) {
    TestWindow window;
    // The clipboard holds only an image, so no text is saved. After 400 ms, well past the 100 ms
    // delay, the injected text is still there.
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
    gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), image);
    g_object_unref(image);
    inject_text("over an image", 100);
    EXPECT_TRUE(spin_until([&] { return window.text() == "over an image"; }));
    spin_for(std::chrono::milliseconds(400));
    EXPECT_EQ(clipboard_text(), "over an image");
}

TEST(Inject, ATerminalInFrontGetsControlShiftV) {
    TestWindow terminal("xterm");
    inject_text("ls -la", 50);
    // Waits until any modifier has been recorded for the V press before checking the exact pair.
    EXPECT_TRUE(spin_until([&] { return terminal.paste_modifiers() != 0; }));
    EXPECT_EQ(terminal.paste_modifiers(), GDK_CONTROL_MASK | GDK_SHIFT_MASK);
}

}  // namespace
}  // namespace tarsel::voice

