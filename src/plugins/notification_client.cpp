/*
 * Talks to the desktop notification service over the session bus. connection() opens the bus
 * lazily and subscribes to NotificationClosed at the same time. notify records each shown
 * notification in shown_ under its page id; close and the closed signal remove entries, and active
 * reads them back. One mutex guards the connection, the last failure text and shown_, and it is
 * not held during the Notify or CloseNotification calls. failed and succeeded decide which
 * failures reach stderr.
 */
#include "plugins/notification_client.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/session_bus.hpp"
#include "shell/glib_ptr.hpp"

namespace tarsel::plugins {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kAppName = "TarselSpace";

platform::BusMethod service_method(const char* name) { return {kService, kPath, kInterface, name}; }

}  // namespace

// Only a sound adds a hint, and the hints builder is consumed by g_variant_new.
GVariant* notify_parameters(const NotificationRequest& request) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!request.sound.empty())
        g_variant_builder_add(&hints, "{sv}", "sound-name",
                              g_variant_new_string(request.sound.c_str()));
    // replaces_id 0: always a new notification; expire_timeout -1: the service decides.
    return g_variant_new("(susssasa{sv}i)", kAppName, 0u, request.icon.c_str(),
                         request.title.c_str(), request.body.c_str(), nullptr, &hints, -1);
}

NotificationClient::NotificationClient(BusSource bus, int timeout_ms)
    : bus_source_(std::move(bus)), timeout_ms_(timeout_ms) {}

// There is nothing to release when the bus was never reached. Otherwise the NotificationClosed
// subscription is dropped before the client's reference on the connection.
NotificationClient::~NotificationClient() {
    if (!bus_) return;
    if (closed_subscription_) platform::unsubscribe_signal(bus_, closed_subscription_);
    g_object_unref(bus_);
}

GDBusConnection* NotificationClient::connection() {
    std::unique_lock lock(mutex_);
    if (bus_) return bus_;
    shell::GErrorHolder error;
    GDBusConnection* bus = bus_source_(error.out());
    if (!bus) {
        // The lock is released first because failed() takes the same non-recursive mutex. A failed
        // attempt leaves bus_ null, so the next call tries again.
        lock.unlock();
        failed("the session bus cannot be reached", *error.out());
        return nullptr;
    }
    bus_ = bus;
    // Delivered on the main loop; keeps get_active to what is still on screen.
    closed_subscription_ =
        platform::subscribe_signal(bus_, kService, kInterface, "NotificationClosed", kPath,
                                   &NotificationClient::on_closed, this);
    return bus_;
}

// Logs a failure once. The remote-error prefix is stripped from a copy, so the caller's GError is
// left unchanged. The text is printed only if it differs from the last one: two identical "not
// shown: …" failures in a row print once, but a success between them clears the record and the
// second one prints again.
void NotificationClient::failed(const char* what, const GError* error) {
    std::string reason = what;
    if (error) {
        GError* copy = g_error_copy(error);
        g_dbus_error_strip_remote_error(copy);
        reason += std::string(": ") + copy->message;
        g_error_free(copy);
    }
    {
        std::lock_guard lock(mutex_);
        if (reason == last_failure_) return;
        last_failure_ = reason;
    }
    std::fprintf(stderr, "[notification] %s\n", reason.c_str());
}

void NotificationClient::succeeded() {
    std::lock_guard lock(mutex_);
    last_failure_.clear();
}

bool NotificationClient::reachable() {
    GDBusConnection* bus = connection();
    if (!bus) return false;
    shell::GErrorHolder error;
    auto owner =
        platform::call_method(bus, platform::bus_daemon("NameHasOwner"),
                              g_variant_new("(s)", kService), "(b)", timeout_ms_, error.out());
    if (!owner) {
        failed("cannot ask the session bus for a notification service", *error.out());
        return false;
    }
    gboolean has_owner = FALSE;
    g_variant_get(owner.get(), "(b)", &has_owner);
    if (has_owner) return true;
    // A service the bus starts on the first call counts as well.
    shell::GErrorHolder list_error;
    auto names = platform::call_method(bus, platform::bus_daemon("ListActivatableNames"), nullptr,
                                       "(as)", timeout_ms_, list_error.out());
    // A failure of this second query is not logged; it simply counts as unreachable.
    if (!names) return false;
    const gchar** list = nullptr;
    // ^a&s borrows the strings from the reply, so only the array itself is freed.
    g_variant_get(names.get(), "(^a&s)", &list);
    bool found = false;
    for (const gchar** name = list; name && *name && !found; ++name)
        found = g_str_equal(*name, kService);
    g_free(list);
    return found;
}

void NotificationClient::notify(const NotificationRequest& request,
                                std::optional<std::int64_t> page_id) {
    GDBusConnection* bus = connection();
    if (!bus) return;
    shell::GErrorHolder error;
    auto reply = platform::call_method(bus, service_method("Notify"), notify_parameters(request),
                                       "(u)", timeout_ms_, error.out());
    if (!reply) {
        failed("not shown", *error.out());
        return;
    }
    succeeded();
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    std::lock_guard lock(mutex_);
    // Keyed by the page id when one is given, else by the service id. A repeated key replaces the
    // earlier entry, so close then withdraws only the latest notification under that key.
    shown_[page_id.value_or(id)] = Shown{id, request.title, request.body};
}

void NotificationClient::close(const std::vector<std::int64_t>& page_ids) {
    std::vector<std::uint32_t> service_ids;
    {
        std::lock_guard lock(mutex_);
        // Entries are removed before the service is asked, and the bus is called outside the lock.
        // When none of the ids is known, no connection is made.
        for (auto id : page_ids)
            if (auto it = shown_.find(id); it != shown_.end()) {
                service_ids.push_back(it->second.service_id);
                shown_.erase(it);
            }
    }
    GDBusConnection* bus = service_ids.empty() ? nullptr : connection();
    if (!bus) return;
    for (auto id : service_ids) {
        shell::GErrorHolder error;
        auto reply =
            platform::call_method(bus, service_method("CloseNotification"),
                                  g_variant_new("(u)", id), nullptr, timeout_ms_, error.out());
        if (!reply) failed("not withdrawn", *error.out());
    }
}

std::vector<NotificationClient::Active> NotificationClient::active() {
    std::lock_guard lock(mutex_);
    std::vector<Active> out;
    for (const auto& [id, shown] : shown_) out.push_back(Active{id, shown.title, shown.body});
    return out;
}

// Only the id matters: every entry with that service id is dropped, whatever the reason. A signal
// of another shape is ignored.
void NotificationClient::on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant* parameters, gpointer raw) {
    auto* self = static_cast<NotificationClient*>(raw);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    std::lock_guard lock(self->mutex_);
    std::erase_if(self->shown_, [id](const auto& entry) { return entry.second.service_id == id; });
}

}  // namespace tarsel::plugins
