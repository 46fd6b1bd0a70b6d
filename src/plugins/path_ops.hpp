#pragma once
// Path text for the page: purely lexical ("/" separated, as on Linux); nothing here looks
// at the disk. None of these fail: every input has an answer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::plugins {

bool path_is_absolute(std::string_view path);

// Repeated separators and "." go, ".." takes away the name before it (above the root it
// is dropped; at the start of a relative path it stays), no trailing separator; "" → ".".
std::string path_normalize(std::string_view path);

// The non-empty parts joined with "/" and normalized; an absolute part in the middle does
// not restart the path ("a", "/b" → "a/b"). No parts → ".".
std::string path_join(const std::vector<std::string>& parts);

// From the right, parts are prepended until the path is absolute, then `cwd` if it is
// still relative; normalized.
std::string path_resolve(const std::vector<std::string>& parts, std::string_view cwd);

// The last name (trailing separators ignored; "/" → ""). With `ext` ("txt" or ".txt"),
// that ending is cut off unless it is the whole name.
std::string path_basename(std::string_view path, std::optional<std::string_view> ext = {});

// Everything before the last name: "a" → ".", "/a" → "/", "/" → "/".
std::string path_dirname(std::string_view path);

// The last name's extension without the dot, "" when it has none (".bashrc", "a.").
std::string path_extname(std::string_view path);

// Folders of this system that resolve_directory hands out; a missing one is not
// configured here.
struct PathBaseDirs {
    std::string home, temp;
    std::string data, config, cache;              // the user's
    std::string app_data, app_config, app_cache;  // this application's
    std::optional<std::string> runtime, executable;
    std::optional<std::string> document, download, desktop, picture, audio, video, public_share,
        templates;
};

// The folder named `name` ("home", "appData", …); throws CommandError for an unknown name
// or a folder this system does not have.
std::string path_directory(std::string_view name, const PathBaseDirs& dirs);

}  // namespace tarsel::plugins
