/*
 * Registers the "plugin:notification|…" commands, all run as async work, around one
 * NotificationClient that every handler shares. Decoders check and copy the arguments before any
 * work is built, so a malformed call is reported before the bus is touched. The work then calls
 * the client and returns null, except for the permission queries and get_active. Several names
 * share one handler: the three permission names, notify and show, and cancel and remove_active.
 */
#include "plugins/notification_plugin.hpp"

#include <climits>
#include <memory>

#include "platform/session_bus.hpp"
#include "plugins/notification_client.hpp"

namespace tarsel::plugins {
namespace {

using shell::ArgReader;
using shell::Json;

// Long enough for the bus to start a notification service on the first call; short
// enough that a hung one does not hold a worker for long.
constexpr int kBusTimeoutMs = 3000;

struct PageNotification {
    NotificationRequest request;
    std::optional<std::int64_t> id;
};

// `name` is the argument named in errors: "options" for a single notification, or "notifications"
// for a batch item. Only the title is required. Missing strings become empty, and an id outside
// the 32-bit signed range is refused.
PageNotification read_notification(const ArgReader& args, const char* name, const Json& value) {
    if (!value.is_object()) args.fail(name, "expected an object with a title");
    ArgReader options(args.command(), value);
    PageNotification out;
    out.request.title = options.string("title");
    out.request.body = options.optional_string("body").value_or("");
    out.request.sound = options.optional_string("sound").value_or("");
    out.request.icon = options.optional_string("icon").value_or("");
    out.id = options.optional_integer("id", INT32_MIN, INT32_MAX);
    return out;
}

// Ids as a list of numbers or of objects with an `id` (as active notifications are listed).
std::vector<std::int64_t> read_ids(const ArgReader& args) {
    const Json& list = args.value("notifications");
    if (!list.is_array()) args.fail("notifications", "expected a list of notification ids");
    std::vector<std::int64_t> out;
    for (const Json& item : list) {
        // An object item yields its "id"; anything else is taken as it is. For example, [3, {"id":
        // 4, "title": "x"}] gives 3 and 4, while ["3"] is refused. No range check applies here.
        const Json& id = item.is_object() && item.contains("id") ? item["id"] : item;
        if (!id.is_number_integer())
            args.fail("notifications", "expected a list of notification ids");
        out.push_back(id.get<std::int64_t>());
    }
    return out;
}

}  // namespace

void register_notification_plugin(shell::CommandRegistry& registry) {
    // All handlers share the client through their captures, so it lives as long as any registered
    // command does.
    auto client = std::make_shared<NotificationClient>(platform::session_bus, kBusTimeoutMs);
    const auto add = [&registry](const char* name, shell::CommandDecoder decode) {
        registry.add(std::string("plugin:notification|") + name, shell::CommandKind::Async,
                     std::move(decode));
    };
    const auto state = [client](ArgReader&) -> shell::CommandWork {
        return [client]() -> shell::CommandResult {
            // The answer is "granted" or "denied" depending only on reachable(), which is asked
            // anew on every call.
            return Json(client->reachable() ? "granted" : "denied");
        };
    };
    // There is no prompt on this desktop: the answer is whether a service is there.
    add("request_permission", state);
    add("check_permissions", state);
    add("permission_state", state);
    add("is_permission_granted", [client](ArgReader&) -> shell::CommandWork {
        return [client]() -> shell::CommandResult { return Json(client->reachable()); };
    });
    const auto notify = [client](ArgReader& args) -> shell::CommandWork {
        auto page = read_notification(args, "options", args.value("options"));
        return [client, page]() -> shell::CommandResult {
            client->notify(page.request, page.id);
            return Json();
        };
    };
    add("notify", notify);
    add("show", notify);
    add("batch", [client](ArgReader& args) -> shell::CommandWork {
        const Json& list = args.value("notifications");
        if (!list.is_array()) args.fail("notifications", "expected a list of notifications");
        // Every item is checked while decoding, before the work is built. The work then shows the
        // items in list order, with one Notify call each.
        std::vector<PageNotification> pages;
        for (const Json& item : list)
            pages.push_back(read_notification(args, "notifications", item));
        return [client, pages]() -> shell::CommandResult {
            for (const auto& page : pages) client->notify(page.request, page.id);
            return Json();
        };
    });
    const auto close = [client](ArgReader& args) -> shell::CommandWork {
        auto ids = read_ids(args);
        return [client, ids]() -> shell::CommandResult {
            client->close(ids);
            return Json();
        };
    };
    add("cancel", close);
    add("remove_active", close);
    add("get_active", [client](ArgReader&) -> shell::CommandWork {
        return [client]() -> shell::CommandResult {
            Json out = Json::array();
            for (const auto& shown : client->active())
                out.push_back(Json{{"id", shown.id}, {"title", shown.title}, {"body", shown.body}});
            return out;
        };
    });
    // Nothing is ever scheduled for later.
    add("get_pending", [](ArgReader&) -> shell::CommandWork {
        return []() -> shell::CommandResult { return Json::array(); };
    });
}

}  // namespace tarsel::plugins
