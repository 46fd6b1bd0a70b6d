/*
 * Gives the page global keyboard shortcuts through three commands that run on the main thread.
 * Each decoder reads its arguments at once and returns work that goes through one
 * platform::GlobalKeys, made lazily and shared by all three commands. Its callback turns every
 * press and release into a kGlobalShortcutEvent on the hub. Errors that the key layer throws as
 * std::runtime_error reach the caller as CommandError.
 */
#include "plugins/global_shortcut_plugin.hpp"

#include <memory>
#include <stdexcept>

#include "platform/global_keys.hpp"

namespace tarsel::plugins {
namespace {

using shell::ArgReader;
using shell::CommandKind;
using shell::CommandResult;
using shell::CommandWork;
using shell::Json;

// Made on first use, on the main thread, when GTK is surely up.
platform::GlobalKeys& keys(shell::EventHub& events) {
    // The static is built once, by the first call, and keeps the hub that call captured by
    // reference. The `events` of later calls is not used, so that first hub must outlive the keys.
    static std::unique_ptr<platform::GlobalKeys> keys =
        platform::create_global_keys([&events](const std::string& shortcut, bool pressed) {
            events.emit(kGlobalShortcutEvent,
                        Json{{"shortcut", shortcut}, {"state", pressed ? "Pressed" : "Released"}});
        });
    return *keys;
}

// Runs `step` on every shortcut; the first failure is the call's error.
template <typename Step>
CommandResult each(const std::vector<std::string>& shortcuts, Step step) {
    for (const auto& shortcut : shortcuts) {
        // Nothing is undone on a failure: with ["A", "B", "C"] and B failing, A stays registered
        // and C is never tried.
        try {
            step(shortcut);
        } catch (const std::runtime_error& e) {
            throw shell::CommandError(e.what());
        }
    }
    return Json();
}

}  // namespace

void register_global_shortcut_plugin(shell::CommandRegistry& registry, shell::EventHub& events) {
    shell::EventHub* hub = &events;
    registry.add("plugin:global-shortcut|register", CommandKind::Main,
                 [hub](ArgReader& args) -> CommandWork {
                     return [hub, list = args.string_list("shortcuts")]() {
                         return each(list, [hub](const std::string& s) { keys(*hub).register_key(s); });
                     };
                 });
    registry.add("plugin:global-shortcut|unregister", CommandKind::Main,
                 [hub](ArgReader& args) -> CommandWork {
                     return [hub, list = args.string_list("shortcuts")]() {
                         return each(list, [hub](const std::string& s) { keys(*hub).unregister_key(s); });
                     };
                 });
    registry.add("plugin:global-shortcut|is_registered", CommandKind::Main,
                 [hub](ArgReader& args) -> CommandWork {
                     return [hub, shortcut = args.string("shortcut")]() -> CommandResult {
                         return Json(keys(*hub).is_registered(shortcut));
                     };
                 });
}

}  // namespace tarsel::plugins
