/*
 * Registers the "plugin:path|" commands, each through one helper that prefixes the name and splits
 * the command into decoding and work. The decoder reads the arguments when the command arrives and
 * returns a closure that holds its own copies of them. That closure then runs as the command's
 * work. For "resolve_directory", the work builds a fresh PathBaseDirs from GLib and the
 * environment before looking up the name.
 */
#include "plugins/path_plugin.hpp"

#include <glib.h>

#include <filesystem>

#include "build_config.hpp"
#include "platform/paths.hpp"
#include "plugins/path_ops.hpp"

namespace tarsel::plugins {
namespace {

using shell::ArgReader;
using shell::CommandKind;
using shell::CommandResult;
using shell::CommandWork;
using shell::Json;

// Both a null pointer and an empty string count as absent.
std::optional<std::string> text(const char* value) {
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> special(GUserDirectory which) {
    return text(g_get_user_special_dir(which));
}

PathBaseDirs system_dirs() {
    PathBaseDirs d;
    d.home = g_get_home_dir();
    d.temp = g_get_tmp_dir();
    d.data = g_get_user_data_dir();
    d.config = g_get_user_config_dir();
    d.cache = g_get_user_cache_dir();
    // When the platform gives no folder the field stays empty, and path_directory reports it as
    // not configured.
    if (auto dir = platform::app_data_dir()) d.app_data = dir->string();
    if (auto dir = platform::app_cache_dir()) d.app_cache = dir->string();
    d.app_config = (std::filesystem::path(d.config) / build::kBundleId).string();
    // GLib falls back to the cache folder, which is no runtime folder.
    if (text(g_getenv("XDG_RUNTIME_DIR"))) d.runtime = text(g_get_user_runtime_dir());
    // Always set: XDG_BIN_HOME when it is set and non-empty, otherwise home/.local/bin.
    d.executable = text(g_getenv("XDG_BIN_HOME"))
                       .value_or((std::filesystem::path(d.home) / ".local" / "bin").string());
    d.document = special(G_USER_DIRECTORY_DOCUMENTS);
    d.download = special(G_USER_DIRECTORY_DOWNLOAD);
    d.desktop = special(G_USER_DIRECTORY_DESKTOP);
    d.picture = special(G_USER_DIRECTORY_PICTURES);
    d.audio = special(G_USER_DIRECTORY_MUSIC);
    d.video = special(G_USER_DIRECTORY_VIDEOS);
    d.public_share = special(G_USER_DIRECTORY_PUBLIC_SHARE);
    d.templates = special(G_USER_DIRECTORY_TEMPLATES);
    return d;
}

// Every command here is a quick text operation: the worker pool. The decoder reads the
// arguments; the computation runs as the work.
using Compute = std::function<Json()>;

void add(shell::CommandRegistry& registry, const char* name,
         std::function<Compute(ArgReader&)> decode) {
    // decode runs once per call, at dispatch. Its Compute is moved into the work closure, so the
    // work never touches the ArgReader.
    registry.add(std::string("plugin:path|") + name, CommandKind::Async,
                 [decode = std::move(decode)](ArgReader& args) -> CommandWork {
                     return [compute = decode(args)]() -> CommandResult { return compute(); };
                 });
}

}  // namespace

void register_path_plugin(shell::CommandRegistry& registry, PluginContext&) {
    add(registry, "resolve_directory", [](ArgReader& a) -> Compute {
        // The folders are read on every call, so a changed environment variable shows up in the
        // next answer.
        return [name = a.string("directory")] { return Json(path_directory(name, system_dirs())); };
    });
    add(registry, "join", [](ArgReader& a) -> Compute {
        return [parts = a.string_list("paths")] { return Json(path_join(parts)); };
    });
    add(registry, "resolve", [](ArgReader& a) -> Compute {
        return [parts = a.string_list("paths")] {
            std::error_code ec;
            const auto cwd = std::filesystem::current_path(ec);
            // If the working folder cannot be read, "/" stands in for it, so relative parts
            // resolve from the root.
            return Json(path_resolve(parts, ec ? "/" : cwd.string()));
        };
    });
    add(registry, "normalize", [](ArgReader& a) -> Compute {
        return [path = a.string("path")] { return Json(path_normalize(path)); };
    });
    add(registry, "basename", [](ArgReader& a) -> Compute {
        return [path = a.string("path"), ext = a.optional_string("ext")] {
            // The view points into the ext string that the closure owns, so it stays valid for the
            // whole call.
            return Json(
                path_basename(path, ext ? std::optional<std::string_view>(*ext) : std::nullopt));
        };
    });
    add(registry, "dirname", [](ArgReader& a) -> Compute {
        return [path = a.string("path")] { return Json(path_dirname(path)); };
    });
    add(registry, "extname", [](ArgReader& a) -> Compute {
        return [path = a.string("path")] { return Json(path_extname(path)); };
    });
    add(registry, "is_absolute", [](ArgReader& a) -> Compute {
        return [path = a.string("path")] { return Json(path_is_absolute(path)); };
    });
}

}  // namespace tarsel::plugins
