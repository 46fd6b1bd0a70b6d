#include "text_injection.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/synthetic_keys.hpp"
#include "shell/command_error.hpp"

namespace tarsel::voice {
namespace {

struct Restore {
    std::string injected;
    std::string saved;
};

// Puts the saved text back if the clipboard still holds what was injected.
gboolean restore_clipboard(gpointer data) {
    auto* restore = static_cast<Restore*>(data);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_request_text(
        clipboard,
        [](GtkClipboard* clipboard, const gchar* now, gpointer data) {
            std::unique_ptr<Restore> restore(static_cast<Restore*>(data));
            if (now != nullptr && restore->injected == now)
                gtk_clipboard_set_text(clipboard, restore->saved.data(),
                                       static_cast<gint>(restore->saved.size()));
        },
        restore);
    return G_SOURCE_REMOVE;
}

}  // namespace

void inject_text(const std::string& text, std::uint32_t restore_delay_ms) {
    if (const auto problem = synthetic_input_problem()) throw shell::CommandError(*problem);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (clipboard == nullptr) throw shell::CommandError("cannot open the clipboard");
    // Only text is kept: an image or other content on the clipboard is not restored.
    std::optional<std::string> saved;
    if (gtk_clipboard_wait_is_text_available(clipboard)) {
        if (gchar* old = gtk_clipboard_wait_for_text(clipboard)) {
            saved = old;
            g_free(old);
        }
    }
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(kClipboardSettleMs));
    // Decided before the keys go out: the paste itself may move the focus.
    send_paste_shortcut(front_window_is_terminal());
    // The clipboard is GTK's, so the restore waits on the main loop rather than a thread.
    if (saved)
        g_timeout_add_full(G_PRIORITY_DEFAULT, restore_delay_ms, restore_clipboard,
                           new Restore{text, std::move(*saved)}, nullptr);
}

}  // namespace tarsel::voice
