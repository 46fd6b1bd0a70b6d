/*
 * Each watched window gets a heap-allocated CaretBlink holding the default GtkSettings, the
 * desktop's period and timeout, and at most one pending timer. Every key or button press restores
 * the desktop's period if it had been lengthened and restarts the timer; when the timer fires the
 * period becomes a day. On destroy the timer is removed, the period restored and the state freed.
 */
#include "app/caret_blink.hpp"

#include <gtk/gtk.h>

namespace tarsel::app {
namespace {

// A blink period of a day: the caret shows and stays.
constexpr int kSteadyBlinkMs = 24 * 60 * 60 * 1000;

struct CaretBlink {
    GtkSettings* settings = nullptr;
    int blink_ms = 1200;      // the desktop's period
    unsigned timeout_s = 10;  // the desktop's blink timeout
    // True while the settings hold kSteadyBlinkMs in place of blink_ms; only then does input need
    // to restore the period.
    bool steady = false;
    guint timer = 0;
};

void set_period(CaretBlink& self, int ms) {
    g_object_set(self.settings, "gtk-cursor-blink-time", ms, nullptr);
}

gboolean on_timeout(gpointer data) {
    auto& self = *static_cast<CaretBlink*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first; a later arm or
    // destroy then does not remove it a second time.
    self.timer = 0;
    self.steady = true;
    set_period(self, kSteadyBlinkMs);
    return G_SOURCE_REMOVE;
}

void arm(CaretBlink& self) {
    // Removing the old timer keeps only one pending, so each key or click pushes the deadline a
    // full timeout_s seconds later.
    if (self.timer) g_source_remove(self.timer);
    self.timer = g_timeout_add_seconds(self.timeout_s, on_timeout, &self);
}

gboolean on_input(GtkWidget*, GdkEvent*, gpointer data) {
    auto& self = *static_cast<CaretBlink*>(data);
    if (self.steady) {
        self.steady = false;
        set_period(self, self.blink_ms);
    }
    arm(self);
    return FALSE;  // the event goes on as usual
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<CaretBlink*>(data);
    if (self->timer) g_source_remove(self->timer);
    // The settings object is the process-wide default and outlives the window, so a period
    // lengthened to a day is put back here.
    if (self->steady) set_period(*self, self->blink_ms);
    delete self;
}

}  // namespace

void keep_caret_blink_short(GtkWindow* window) {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gboolean blinks = TRUE;
    int blink_ms = 1200;
    int timeout_s = 10;
    g_object_get(settings, "gtk-cursor-blink", &blinks, "gtk-cursor-blink-time", &blink_ms,
                 "gtk-cursor-blink-timeout", &timeout_s, nullptr);
    if (!blinks || timeout_s <= 0) return;
    auto* self = new CaretBlink{settings, blink_ms, static_cast<unsigned>(timeout_s)};
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_input), self);
    g_signal_connect(window, "button-press-event", G_CALLBACK(on_input), self);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self);
    arm(*self);
}

}  // namespace tarsel::app
