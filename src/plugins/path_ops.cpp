/*
 * Lexical path helpers for the page, plus a lookup from folder names to configured system folders.
 * The name helpers share two private trims: one drops trailing slashes while keeping a lone "/",
 * and one builds on it to take the last name. Normalizing is the final step of joining and
 * resolving. The folder lookup only reads the PathBaseDirs it is given and throws CommandError
 * where there is no answer.
 */
#include "plugins/path_ops.hpp"

#include <utility>

#include "shell/command_error.hpp"

namespace tarsel::plugins {
namespace {

// The size check keeps root intact, so "/" stays "/" while "a//" becomes "a".
std::string_view without_trailing_separators(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// Example: "/a/b/" trims to "/a/b" and gives "b"; a name with no slash is returned whole.
std::string_view last_name(std::string_view path) {
    path = without_trailing_separators(path);
    if (path == "/") return {};
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool path_is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string path_normalize(std::string_view path) {
    const bool absolute = path_is_absolute(path);
    std::vector<std::string_view> names;
    std::size_t at = 0;
    // The <= lets the text after the last slash count as a name, and lets "" run once as an empty
    // name, which yields ".".
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        if (name != "..") {
            names.push_back(name);
        } else if (!names.empty() && names.back() != "..") {
            names.pop_back();
        } else if (!absolute) {
            names.push_back(name);
        }
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += '/';
        out += names[i];
    }
    // Only a relative path with no names left is empty here; "a/.." gives ".".
    return out.empty() ? "." : out;
}

// Joining {"a", "/b"} builds "a//b", and normalizing collapses it to "a/b".
std::string path_join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return path_normalize(joined);
}

std::string path_resolve(const std::vector<std::string>& parts, std::string_view cwd) {
    std::string out;
    // Stops at the first absolute part from the right: {"/x", "y", "/z", "w"} builds "w", then
    // "/z/w", and ignores the rest.
    for (auto it = parts.rbegin(); it != parts.rend() && !path_is_absolute(out); ++it) {
        if (it->empty()) continue;
        out = out.empty() ? *it : *it + "/" + out;
    }
    // Example: {"a"} with cwd "/home" gives "/home/a".
    if (!path_is_absolute(out)) out = std::string(cwd) + (out.empty() ? "" : "/" + out);
    return path_normalize(out);
}

std::string path_basename(std::string_view path, std::optional<std::string_view> ext) {
    std::string_view name = last_name(path);
    if (ext && !ext->empty()) {
        const std::string ending =
            ext->starts_with('.') ? std::string(*ext) : "." + std::string(*ext);
        // The strict size check keeps ".txt" whole when ext is "txt".
        if (name.size() > ending.size() && name.ends_with(ending))
            name.remove_suffix(ending.size());
    }
    return std::string(name);
}

std::string path_dirname(std::string_view path) {
    path = without_trailing_separators(path);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // Trailing slashes are trimmed again, so "a//b" gives "a"; "/a" and "/" leave an empty prefix,
    // which means root.
    std::string_view dir = without_trailing_separators(path.substr(0, slash));
    return dir.empty() ? "/" : std::string(dir);
}

std::string path_extname(std::string_view path) {
    const std::string_view name = last_name(path);
    const auto dot = name.rfind('.');
    // A dot at position 0 marks a hidden name, not an extension; "a." has its dot at 1 and yields
    // "".
    if (dot == std::string_view::npos || dot == 0) return "";
    return std::string(name.substr(dot + 1));
}

std::string path_directory(std::string_view name, const PathBaseDirs& d) {
    struct Entry {
        std::string_view name;
        const std::optional<std::string>* optional;
        const std::string* always;
    };
    // Each entry sets exactly one pointer. Some names read the same field, such as "localData"
    // with "data" and "appLocalData" with "appData".
    const Entry table[] = {
        {"home", nullptr, &d.home},
        {"temp", nullptr, &d.temp},
        {"data", nullptr, &d.data},
        {"localData", nullptr, &d.data},
        {"config", nullptr, &d.config},
        {"cache", nullptr, &d.cache},
        {"appData", nullptr, &d.app_data},
        {"appLocalData", nullptr, &d.app_data},
        {"appConfig", nullptr, &d.app_config},
        {"appCache", nullptr, &d.app_cache},
        {"runtime", &d.runtime, nullptr},
        {"executable", &d.executable, nullptr},
        {"document", &d.document, nullptr},
        {"download", &d.download, nullptr},
        {"desktop", &d.desktop, nullptr},
        {"picture", &d.picture, nullptr},
        {"audio", &d.audio, nullptr},
        {"video", &d.video, nullptr},
        {"public", &d.public_share, nullptr},
        {"template", &d.templates, nullptr},
    };
    for (const Entry& e : table) {
        if (e.name != name) continue;
        const std::string* value =
            e.always ? e.always : (e.optional->has_value() ? &**e.optional : nullptr);
        // An empty string also counts as not configured, for example an app folder the platform
        // could not supply.
        if (!value || value->empty())
            throw shell::CommandError("the " + std::string(name) +
                                      " folder is not configured on this system");
        return *value;
    }
    throw shell::CommandError("unknown directory \"" + std::string(name) + "\"");
}

}  // namespace tarsel::plugins
