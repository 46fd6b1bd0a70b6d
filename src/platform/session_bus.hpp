#pragma once
// The desktop's session bus (D-Bus): the one place the application talks to it.
#include <gio/gio.h>

#include "shell/glib_ptr.hpp"

namespace tarsel::platform {

// A new reference to the session bus connection, or nullptr with `error` set.
GDBusConnection* session_bus(GError** error);

struct BusMethod {
    const char* service;
    const char* path;
    const char* interface;
    const char* name;
};

// The bus's own method `name` (org.freedesktop.DBus).
constexpr BusMethod bus_daemon(const char* name) {
    return {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", name};
}

// Calls `method` and waits at most `timeout_ms` for its reply, which is checked against
// `reply_type` when given. `parameters` may be a floating reference (it is consumed).
// Returns the reply, or an empty holder with `error` set.
shell::GVariantPtr call_method(GDBusConnection* bus, const BusMethod& method, GVariant* parameters,
                               const char* reply_type, int timeout_ms, GError** error);

// Subscribes `handler` to the signal `member` of `interface` sent by `service` on `path`;
// returns the subscription id for unsubscribe_signal.
guint subscribe_signal(GDBusConnection* bus, const char* service, const char* interface,
                       const char* member, const char* path, GDBusSignalCallback handler,
                       gpointer data);
void unsubscribe_signal(GDBusConnection* bus, guint subscription);

}  // namespace tarsel::platform
