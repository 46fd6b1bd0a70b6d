/*
 * Thin wrappers over GDBus's synchronous session-bus calls and signal subscriptions. Calls block
 * the calling thread up to their timeout, and none is given a GCancellable.
 */
#include "platform/session_bus.hpp"

namespace tarsel::platform {

GDBusConnection* session_bus(GError** error) {
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error);
}

shell::GVariantPtr call_method(GDBusConnection* bus, const BusMethod& method, GVariant* parameters,
                               const char* reply_type, int timeout_ms, GError** error) {
    // A null reply_type accepts a reply of any type; on failure the sync call returns null with
    // `error` set.
    return shell::adopt_variant(
        g_dbus_connection_call_sync(bus, method.service, method.path, method.interface, method.name,
                                    parameters, reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, error));
}

guint subscribe_signal(GDBusConnection* bus, const char* service, const char* interface,
                       const char* member, const char* path, GDBusSignalCallback handler,
                       gpointer data) {
    // The null arg0 filter matches every signal; with no destroy notify, `data` must stay valid
    // until unsubscribe_signal.
    return g_dbus_connection_signal_subscribe(bus, service, interface, member, path, nullptr,
                                              G_DBUS_SIGNAL_FLAGS_NONE, handler, data, nullptr);
}

void unsubscribe_signal(GDBusConnection* bus, guint subscription) {
    g_dbus_connection_signal_unsubscribe(bus, subscription);
}

}  // namespace tarsel::platform
