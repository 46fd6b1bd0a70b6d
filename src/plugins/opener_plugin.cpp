/*
 * Opens URLs and reveals files for the page through GIO. URLs first pass scoped_url, which accepts
 * only plain-character http and https links, plus mailto and tel for the commands. They are then
 * handed to the default handler or to a named installed application, never to a shell.
 * reveal_item_in_dir asks the file manager over the session bus to select the items, and when that
 * call fails it opens their folders instead. open_in_browser is the entry outside the commands: it
 * launches web links asynchronously and only logs problems.
 */
#include "plugins/opener_plugin.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/session_bus.hpp"
#include "shell/glib_ptr.hpp"

namespace tarsel::plugins {
namespace {

namespace fs = std::filesystem;
using shell::CommandError;
using shell::GCharPtr;
using shell::GErrorHolder;
using shell::GObjectPtr;
using shell::Json;

constexpr std::string_view kLinkScope = "mailto:, tel:, http:// and https:// links";
constexpr std::size_t kMaxUrlLength = 32 * 1024;
// A file manager that has to start first may take a moment to answer.
constexpr int kShowItemsTimeoutMs = 5000;

bool is_uri_char(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The zero check matters because strchr also finds the terminating NUL.
    return c != 0 && std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr;
}

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

std::optional<std::string> scoped_url(std::string_view url, bool links_too) {
    if (url.empty() || url.size() > kMaxUrlLength) return std::nullopt;
    // Only plain URI characters: no spaces or controls a handler could split on, no
    // backslashes that browsers and parsers read differently.
    if (!std::all_of(url.begin(), url.end(),
                     [](char c) { return is_uri_char(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string out(url);
    std::transform(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(colon), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view scheme = std::string_view(out).substr(0, colon);
    const std::string_view rest = std::string_view(out).substr(colon + 1);
    const bool web = is_web_scheme(scheme);
    // "file:/x" is refused here. mailto and tel pass only with links_too, and web links also need
    // "//" after the colon, so "http:foo" is refused.
    if (!web && !(links_too && (scheme == "mailto" || scheme == "tel"))) return std::nullopt;
    if (web && !rest.starts_with("//")) return std::nullopt;

    GErrorHolder error;
    GUri* parsed = g_uri_parse(out.c_str(), G_URI_FLAGS_NONE, error.out());
    if (!parsed) return std::nullopt;
    const char* host = g_uri_get_host(parsed);
    const bool complete = web ? (host && *host) : !rest.empty();
    g_uri_unref(parsed);
    if (!complete) return std::nullopt;
    return out;
}

// The installed application a caller names by desktop id ("firefox-esr",
// "firefox-esr.desktop") or by program name.
GObjectPtr<GAppInfo> find_application(const std::string& name) {
    // Walks the installed applications in GIO's order and keeps the first match. Matching is exact
    // and case-sensitive: "viewer" matches the id "viewer.desktop" or the executable
    // "/usr/bin/viewer".
    GList* all = g_app_info_get_all();
    GObjectPtr<GAppInfo> found;
    for (GList* item = all; item && !found; item = item->next) {
        auto* app = G_APP_INFO(item->data);
        const std::string id = g_app_info_get_id(app) ? g_app_info_get_id(app) : "";
        const char* exe = g_app_info_get_executable(app);
        if (id == name || id == name + ".desktop" ||
            (exe && (name == exe || name == fs::path(exe).filename().string())))
            found = GObjectPtr<GAppInfo>::ref(app);
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

// Hands the URL to an application as an argument of its desktop entry; never a shell.
void launch(const std::string& command, const std::string& url,
            const std::optional<std::string>& with) {
    GErrorHolder error;
    bool ok = false;
    if (with) {
        auto app = find_application(*with);
        if (!app)
            throw CommandError(command + ": no installed application is called " +
                               Json(*with).dump());
        // A one-element GList built on the stack for the single URI; no launch context is passed.
        GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
        ok = g_app_info_launch_uris(app.get(), &uris, nullptr, error.out());
    } else {
        ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out());
    }
    if (!ok) throw CommandError("could not open " + Json(url).dump() + ": " + error.message());
}

void register_open(shell::CommandRegistry& registry, const char* name, const char* url_arg) {
    registry.add(name, shell::CommandKind::Blocking,
                 [name, url_arg](shell::ArgReader& args) -> shell::CommandWork {
                     // The URL is checked while decoding, so a refused URL fails before any work
                     // runs, and only the launch is left to the blocking work. "with" names the
                     // application; without it the default handler is used.
                     const std::string raw = args.string(url_arg);
                     auto url = openable_url(raw);
                     if (!url) throw CommandError(refused_url_message(name, raw, kLinkScope));
                     auto with = args.optional_string("with");
                     return [name, url = *url, with]() -> shell::CommandResult {
                         launch(name, url, with);
                         return Json();
                     };
                 });
}

// The file manager's own call selects the items in their folders.
bool show_items(const std::vector<std::string>& uris) {
    GErrorHolder error;
    // No bus, no file manager answering, or a call that outlasts 5 s all yield false, which leads
    // to the folder fallback.
    auto bus = GObjectPtr<GDBusConnection>::adopt(platform::session_bus(error.out()));
    if (!bus) return false;
    std::vector<const char*> list;
    for (const auto& uri : uris) list.push_back(uri.c_str());
    list.push_back(nullptr);
    const platform::BusMethod show{"org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                   "org.freedesktop.FileManager1", "ShowItems"};
    // The second parameter is the startup id, which is left empty.
    return bool(platform::call_method(bus.get(), show,
                                      g_variant_new("(^ass)", const_cast<char**>(list.data()), ""),
                                      nullptr, kShowItemsTimeoutMs, error.out()));
}

void reveal(const std::vector<fs::path>& paths) {
    std::vector<std::string> uris;
    for (const auto& path : paths) {
        // Every path is turned into a file URI first, so a path that cannot be named throws before
        // anything is shown.
        GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
        if (!uri)
            throw CommandError("reveal_item_in_dir: cannot name " + Json(path.string()).dump() +
                               " as a URI");
        uris.emplace_back(uri.get());
    }
    if (show_items(uris)) return;
    // No file manager answers the call: open the folders that hold the items instead.
    std::set<fs::path> folders;
    // Parents are gathered in a set, so items that share a folder open it once: /a/x and /a/y open
    // /a a single time. A launch error stops the loop.
    for (const auto& path : paths)
        folders.insert(path.has_parent_path() ? path.parent_path() : path);
    for (const auto& folder : folders) {
        GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
        GErrorHolder error;
        if (!uri || !g_app_info_launch_default_for_uri(uri.get(), nullptr, error.out()))
            throw CommandError("could not show the folder " + Json(folder.string()).dump() + ": " +
                               error.message());
    }
}

fs::path existing_item(const std::string& text) {
    // The path is normalized lexically, so "/a/./b/../c" becomes "/a/c". A trailing slash leaves
    // an empty filename, which is trimmed below: "/a/c/" becomes "/a/c", while "/" stays as it is.
    fs::path path = fs::path(text).lexically_normal();
    if (!path.is_absolute())
        throw CommandError("reveal_item_in_dir needs an absolute path, got " + Json(text).dump());
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // "dir/"
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present. A status
    // error makes exists false, and the item is refused.
    if (!fs::exists(fs::symlink_status(path, ec)))
        throw CommandError("reveal_item_in_dir: no such file or folder: " + Json(text).dump());
    return path;
}

}  // namespace

std::optional<std::string> openable_url(std::string_view url) { return scoped_url(url, true); }

std::optional<std::string> web_url(std::string_view url) { return scoped_url(url, false); }

std::string refused_url_message(std::string_view command, std::string_view url,
                                std::string_view allowed) {
    // The URL is shown JSON-quoted without escaping non-ASCII characters. Invalid UTF-8 is
    // replaced instead of making dump throw.
    const std::string shown =
        Json(std::string(url)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return std::string(command) + " refused " + shown + ": only " + std::string(allowed) +
           " (plain URI characters, others percent-encoded) may be opened";
}

void open_in_browser(std::string_view url) {
    auto web = web_url(url);
    if (!web) {
        std::fprintf(stderr, "[opener] refused to open a link that is not http:// or https://\n");
        return;
    }
    // The launch is asynchronous and has no context. Its result reaches only stderr, from the
    // callback, and nothing is returned to the caller.
    g_app_info_launch_default_for_uri_async(
        web->c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GErrorHolder error;
            if (!g_app_info_launch_default_for_uri_finish(result, error.out()))
                std::fprintf(stderr, "[opener] could not open a link in the browser: %s\n",
                             error.message());
        },
        nullptr);
}

void register_opener_plugin(shell::CommandRegistry& registry) {
    register_open(registry, "plugin:opener|open_url", "url");
    register_open(registry, "plugin:shell|open", "path");
    registry.add("plugin:opener|reveal_item_in_dir", shell::CommandKind::Blocking,
                 [](shell::ArgReader& args) -> shell::CommandWork {
                     std::vector<std::string> texts;
                     // "paths" wins when it is present; otherwise a single "path" is required.
                     // Whether the items exist is checked in the work, not while decoding.
                     if (args.optional_value("paths"))
                         texts = args.string_list("paths");
                     else
                         texts.push_back(args.string("path"));
                     if (texts.empty()) args.fail("paths", "expected at least one path");
                     return [texts]() -> shell::CommandResult {
                         std::vector<fs::path> paths;
                         for (const auto& text : texts) paths.push_back(existing_item(text));
                         reveal(paths);
                         return Json();
                     };
                 });
}

}  // namespace tarsel::plugins
