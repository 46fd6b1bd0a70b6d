#include "app/startup_hook.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "plugins/fs_io.hpp"

namespace tarsel::app {

namespace fs = std::filesystem;

void ensure_models_dir(const std::optional<fs::path>& app_data_dir) {
    if (!app_data_dir) return;
    std::error_code ec;
    fs::create_directories(*app_data_dir / "models", ec);
}

namespace {

bool is_stale_shell_script(const std::string& name) {
    return name.size() > 15 && name.starts_with("tarsel-shellint-") && name.ends_with(".ps1");
}

}  // namespace

std::size_t sweep_stale_shell_scripts(const fs::path& dir) {
    // Collected first: removing entries while the directory is being read may make the
    // iteration skip or repeat names.
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (is_stale_shell_script(it->path().filename().string()) &&
            it->symlink_status(type_ec).type() != fs::file_type::directory) {
            stale.push_back(it->path());
        }
    }
    std::size_t removed = 0;
    for (const auto& path : stale) {
        if (fs::remove(path, ec)) ++removed;
    }
    return removed;
}

std::size_t sweep_store_temp_files(const std::optional<fs::path>& app_data_dir) {
    if (!app_data_dir) return 0;
    std::vector<fs::path> stale;
    std::error_code ec;
    // Links are not followed: only what lies inside the data folder is ours to remove.
    for (fs::recursive_directory_iterator
             it(*app_data_dir, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        const auto type = it->symlink_status(type_ec).type();
        // The web view's own storage holds no store and may hold many files.
        if (it.depth() == 0 && type == fs::file_type::directory &&
            it->path().filename() == "webview")
            it.disable_recursion_pending();
        if (type == fs::file_type::regular &&
            plugins::fs_is_temp_name(it->path().filename().string()))
            stale.push_back(it->path());
    }
    std::size_t removed = 0;
    for (const auto& path : stale) {
        if (fs::remove(path, ec)) ++removed;
    }
    if (removed)
        std::fprintf(stderr, "[store] removed %zu unfinished write(s) left by an earlier run\n",
                     removed);
    return removed;
}

fs::path system_temp_dir() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
    return "/tmp";
}

}  // namespace tarsel::app
