/*
 * Registers the "plugin:store|<name>" commands over one shared StoreRegistry. Each command decodes
 * its arguments as soon as it is called and returns a CommandWork closure that does the store work
 * later. Commands that only touch memory go to the worker pool, and load, reload and save go to
 * the blocking pool. Per-store commands read the rid first and look the store up only when the
 * work runs, so a rid that is not loaded fails at that point. Commands that mutate a store call
 * changed(rid) so its delayed auto-save can be scheduled. The context overload flushes pending
 * saves before the program exits.
 */
#include "plugins/store_plugin.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include "platform/paths.hpp"
#include "plugins/store_state.hpp"

namespace tarsel::plugins {
namespace {

using shell::ArgReader;
using shell::CommandKind;
using shell::CommandResult;
using shell::CommandWork;
using shell::Json;
using Registry = std::shared_ptr<StoreRegistry>;

// The delay used when `autoSave` is `true`.
constexpr std::chrono::milliseconds kDefaultAutoSave{100};
// One hour is the largest delay `autoSave` may name.
constexpr std::int64_t kMaxAutoSaveMs = 3'600'000;

// The range check keeps the signed value non-negative, so the cast to uint64 never wraps. A rid of
// 0 passes here, but the registry numbers stores from 1, so get(0) later throws "not loaded".
std::uint64_t rid_of(ArgReader& args) {
    return static_cast<std::uint64_t>(
        args.integer("rid", 0, std::numeric_limits<std::int64_t>::max()));
}

struct LoadOptions {
    Json defaults = Json::object();
    std::optional<std::chrono::milliseconds> auto_save;
};

// No "options" leaves `defaults` as an empty object and `auto_save` unset, which means no delayed
// saves. `autoSave: false` also leaves it unset, and `true` gives 100 ms. A number must be whole
// and between 0 and 3600000: 250 gives 250 ms, while 2.5, -1 and "100" are rejected, because a
// non-number becomes -1.
LoadOptions load_options(ArgReader& args) {
    LoadOptions out;
    const Json* options = args.optional_value("options");
    if (!options) return out;
    if (!options->is_object()) args.fail("options", "expected an object");
    if (auto it = options->find("defaults"); it != options->end() && !it->is_null()) {
        if (!it->is_object()) args.fail("options", "`defaults` must be an object");
        out.defaults = *it;
    }
    if (auto it = options->find("autoSave"); it != options->end() && !it->is_null()) {
        if (it->is_boolean()) {
            if (it->get<bool>()) out.auto_save = kDefaultAutoSave;
        } else {
            const double ms = it->is_number() ? it->get<double>() : -1;
            if (ms < 0 || ms > static_cast<double>(kMaxAutoSaveMs) || ms != std::floor(ms))
                args.fail("options",
                          "`autoSave` must be a boolean or a whole number of "
                          "milliseconds from 0 to " +
                              std::to_string(kMaxAutoSaveMs));
            out.auto_save = std::chrono::milliseconds(static_cast<std::int64_t>(ms));
        }
    }
    return out;
}

// Prefixes the command name, and the closure captures the shared registry pointer so the registry
// stays alive as long as the command does.
void add(shell::CommandRegistry& registry, const Registry& stores, const char* name,
         CommandKind kind, std::function<CommandWork(ArgReader&, const Registry&)> decode) {
    registry.add(
        std::string("plugin:store|") + name, kind,
        [stores, decode = std::move(decode)](ArgReader& args) { return decode(args, stores); });
}

// A command on one loaded store: {rid} plus what `read` takes from the arguments.
using StoreWork = std::function<Json(Store&, StoreRegistry&, std::uint64_t rid)>;

// The rid is read before `read` decodes the other arguments, so errors in any argument come from
// the call itself. The returned shared_ptr keeps the store alive until the work finishes.
void add_on_store(shell::CommandRegistry& registry, const Registry& stores, const char* name,
                  CommandKind kind, std::function<StoreWork(ArgReader&)> read) {
    add(registry, stores, name, kind,
        [read = std::move(read)](ArgReader& args, const Registry& stores) {
            const std::uint64_t rid = rid_of(args);
            return CommandWork([stores, rid, work = read(args)]() -> CommandResult {
                return work(*stores->get(rid), *stores, rid);
            });
        });
}

}  // namespace

// Returns the registry so the caller can flush it when the program exits.
std::shared_ptr<StoreRegistry> register_store_plugin(shell::CommandRegistry& registry,
                                                     std::optional<std::string> app_data) {
    auto stores = std::make_shared<StoreRegistry>(std::move(app_data));
    // Memory only: the worker pool. Disk work: the blocking pool.
    const auto mem = CommandKind::Async;
    const auto io = CommandKind::Blocking;

    // The path and options are copied into the work. Constructing a Store reads its file, which is
    // why this command runs on the blocking pool.
    add(registry, stores, "load", io, [](ArgReader& args, const Registry& stores) {
        std::string path = args.string("path");
        LoadOptions options = load_options(args);
        return CommandWork([stores, path, options]() -> CommandResult {
            return Json(stores->load(path, options.defaults, options.auto_save));
        });
    });
    // Answers null for a path that was never loaded. file_for still checks the path, so an invalid
    // path throws here too.
    add(registry, stores, "get_store", mem, [](ArgReader& args, const Registry& stores) {
        std::string path = args.string("path");
        return CommandWork([stores, path]() -> CommandResult {
            const auto rid = stores->find(path);
            return rid ? Json(*rid) : Json();
        });
    });

    // The flag lets the caller tell a stored null apart from a missing key.
    add_on_store(registry, stores, "get", mem, [](ArgReader& args) -> StoreWork {
        return [key = args.string("key")](Store& s, StoreRegistry&, std::uint64_t) {
            auto [value, exists] = s.get(key);
            return Json::array({std::move(value), exists});
        };
    });
    // Every set marks the store changed, even when the value stays the same.
    add_on_store(registry, stores, "set", mem, [](ArgReader& args) -> StoreWork {
        return [key = args.string("key"), value = args.value("value")](Store& s, StoreRegistry& r,
                                                                       std::uint64_t rid) {
            s.set(key, value);
            r.changed(rid);
            return Json();
        };
    });
    add_on_store(registry, stores, "has", mem, [](ArgReader& args) -> StoreWork {
        return [key = args.string("key")](Store& s, StoreRegistry&, std::uint64_t) {
            return Json(s.has(key));
        };
    });
    // Only an existing key marks the store changed, so deleting a missing key schedules no save.
    add_on_store(registry, stores, "delete", mem, [](ArgReader& args) -> StoreWork {
        return [key = args.string("key")](Store& s, StoreRegistry& r, std::uint64_t rid) {
            const bool existed = s.erase(key);
            if (existed) r.changed(rid);
            return Json(existed);
        };
    });
    // For commands that take nothing but the rid: the same work is copied into every call.
    const auto plain = [&](const char* name, CommandKind kind, StoreWork work) {
        add_on_store(registry, stores, name, kind, [work](ArgReader&) { return work; });
    };
    plain("keys", mem, [](Store& s, StoreRegistry&, std::uint64_t) { return s.keys(); });
    plain("values", mem, [](Store& s, StoreRegistry&, std::uint64_t) { return s.values(); });
    plain("entries", mem, [](Store& s, StoreRegistry&, std::uint64_t) { return s.entries(); });
    plain("length", mem, [](Store& s, StoreRegistry&, std::uint64_t) { return Json(s.length()); });
    plain("clear", mem, [](Store& s, StoreRegistry& r, std::uint64_t rid) {
        s.clear();
        r.changed(rid);
        return Json();
    });
    plain("reset", mem, [](Store& s, StoreRegistry& r, std::uint64_t rid) {
        s.reset();
        r.changed(rid);
        return Json();
    });
    // Reload does not mark the store changed. It replaces unsaved changes, but a delayed save that
    // is already pending still writes the reloaded content later.
    plain("reload", io, [](Store& s, StoreRegistry&, std::uint64_t) {
        s.reload();
        return Json();
    });
    plain("save", io, [](Store& s, StoreRegistry&, std::uint64_t) {
        s.save();
        return Json();
    });
    return stores;
}

// Without an application data folder the registry gets nullopt, and every load or get_store
// throws. The exit hook writes whatever delayed saves are still waiting.
void register_store_plugin(shell::CommandRegistry& registry, PluginContext& context) {
    const auto dir = platform::app_data_dir();
    auto stores =
        register_store_plugin(registry, dir ? std::optional(dir->string()) : std::nullopt);
    context.before_exit.push_back([stores] { stores->flush(); });
}

}  // namespace tarsel::plugins
