#pragma once
// Desktop notifications over the session bus (org.freedesktop.Notifications). A missing
// or silent notification service is never an error for the caller: it is written to
// stderr as one "[notification] …" line (repeats of the same failure are not), and the
// call goes on.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarsel::plugins {

struct NotificationRequest {
    std::string title;
    std::string body;
    std::string sound;  // a freedesktop sound name, e.g. "message-new-instant"; empty: none
    std::string icon;   // an icon name or file path; empty: none
};

// The Notify call's parameters, (susssasa{sv}i), as a floating reference.
GVariant* notify_parameters(const NotificationRequest& request);

class NotificationClient {
public:
    // Returns a new reference to the bus connection, or nullptr with `error` set.
    using BusSource = std::function<GDBusConnection*(GError** error)>;

    NotificationClient(BusSource bus, int timeout_ms);
    ~NotificationClient();
    NotificationClient(const NotificationClient&) = delete;
    NotificationClient& operator=(const NotificationClient&) = delete;

    // Whether a notification service runs on the bus or can be started by it.
    bool reachable();
    // Shows the notification; `page_id` names it for cancel/get_active (the service's id
    // when absent). Failures are logged, never thrown.
    void notify(const NotificationRequest& request, std::optional<std::int64_t> page_id);
    // Withdraws notifications this client showed; unknown ids are ignored.
    void close(const std::vector<std::int64_t>& page_ids);

    struct Active {
        std::int64_t id;
        std::string title;
        std::string body;
    };
    // The notifications shown and not closed yet (as far as the service has told).
    std::vector<Active> active();

private:
    GDBusConnection* connection();  // borrowed; nullptr when the bus cannot be reached
    void failed(const char* what, const GError* error);
    void succeeded();
    static void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self);

    BusSource bus_source_;
    int timeout_ms_;
    std::mutex mutex_;
    GDBusConnection* bus_ = nullptr;
    guint closed_subscription_ = 0;
    std::string last_failure_;
    struct Shown {
        std::uint32_t service_id;
        std::string title;
        std::string body;
    };
    std::map<std::int64_t, Shown> shown_;  // by page id
};

}  // namespace tarsel::plugins
