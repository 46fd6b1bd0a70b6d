/*
 * Registers four event commands on the registry, each reading its arguments when the call arrives
 * and returning work that reaches the shared hub later. listen returns the id the hub gives a new
 * listener, unlisten removes one by event and id, and emit and emit_to pass a payload to the
 * listeners of an event.
 */
#include "plugins/event_plugin.hpp"

#include <limits>

namespace tarsel::plugins {

using shell::ArgReader;
using shell::CommandKind;
using shell::CommandResult;
using shell::CommandWork;
using shell::Json;

void register_event_plugin(shell::CommandRegistry& registry, shell::EventHub& hub) {
    registry.add("plugin:event|listen", CommandKind::Main, [&hub](ArgReader& args) -> CommandWork {
        std::string event = args.string("event");
        // The hub is captured by reference, so it must outlive every registered command and any
        // work still pending; the event name is captured by copy.
        return [&hub, event]() -> CommandResult { return Json(hub.add_listener(event)); };
    });
    registry.add("plugin:event|unlisten", CommandKind::Main,
                 [&hub](ArgReader& args) -> CommandWork {
                     std::string event = args.string("event");
                     // The reader accepts only 0 to the largest int64, so the cast to uint64 never
                     // turns a negative number into a huge id.
                     auto id = static_cast<std::uint64_t>(
                         args.integer("eventId", 0, std::numeric_limits<std::int64_t>::max()));
                     return [&hub, event, id]() -> CommandResult {
                         hub.remove_listener(event, id);
                         return Json();
                     };
                 });
    registry.add("plugin:event|emit", CommandKind::Main, [&hub](ArgReader& args) -> CommandWork {
        std::string event = args.string("event");
        const Json* payload = args.optional_value("payload");
        // A missing payload becomes a null Json; the value is copied into the work, so the work
        // never depends on the argument reader after decoding.
        Json value = payload ? *payload : Json();
        return [&hub, event, value]() -> CommandResult {
            hub.emit(event, value);
            return Json();
        };
    });
    registry.add("plugin:event|emit_to", CommandKind::Main, [&hub](ArgReader& args) -> CommandWork {
        std::string target = args.string("target");
        std::string event = args.string("event");
        const Json* payload = args.optional_value("payload");
        Json value = payload ? *payload : Json();
        return [&hub, target, event, value]() -> CommandResult {
            // Only window "main" shows the application page; other targets have no listeners.
            if (target == "main") hub.emit(event, value);
            return Json();
        };
    });
}

}  // namespace tarsel::plugins
