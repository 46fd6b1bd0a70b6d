/*
 * Builds the set of plugin commands that may be called and answers whether a given command name is
 * in it. The constant table pairs each plugin with a space-separated list of its commands. On the
 * first check, each word is expanded into a full name such as "plugin:fs|copy_file" and stored in
 * one set. Later checks are exact, case-sensitive lookups. Any name not produced from the table,
 * including one for a plugin that is not listed, is refused.
 */
#include "shell/permission_grant.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

namespace tarsel::shell {
namespace {

// One table row. Both fields are string_views of literals, so the whole table can be constexpr and
// costs nothing until the set is built.
struct PluginGrant {
    std::string_view plugin;
    std::string_view commands;  // space separated
};

// clang-format off
constexpr std::array kGrant{
    PluginGrant{"app", "bundle_type identifier name register_listener remove_listener "
                       "supports_multiple_windows version shell_version"},
    PluginGrant{"deep-link", "get_current"},
    PluginGrant{"dialog", "message open save"},
    PluginGrant{"event", "emit emit_to listen unlisten"},
    PluginGrant{"fs", "copy_file exists mkdir open read_dir read_file read_text_file "
                      "read_text_file_lines read_text_file_lines_next remove rename unwatch walk_files watch "
                      "write write_file write_text_file"},
    PluginGrant{"global-shortcut", "is_registered register unregister"},
    PluginGrant{"image", "from_bytes from_path new rgba size"},
    PluginGrant{"menu", "append create_default get insert is_checked is_enabled items new popup "
                        "prepend remove remove_at set_accelerator set_as_app_menu "
                        "set_as_help_menu_for_nsapp set_as_window_menu "
                        "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text "
                        "text"},
    PluginGrant{"notification", "batch cancel check_permissions create_channel delete_channel "
                                "get_active get_pending is_permission_granted list_channels notify "
                                "permission_state register_action_types register_listener "
                                "remove_active request_permission show"},
    PluginGrant{"opener", "open_url reveal_item_in_dir"},
    PluginGrant{"path", "basename dirname extname is_absolute join normalize resolve "
                        "resolve_directory"},
    PluginGrant{"process", "exit restart"},
    PluginGrant{"pty", "exitstatus kill read resize spawn write"},
    PluginGrant{"resources", "close"},
    PluginGrant{"shell", "open"},
    PluginGrant{"store", "clear delete entries get get_store has keys length load reload reset "
                         "save set values"},
    PluginGrant{"tray", "get_by_id new remove_by_id set_icon set_icon_as_template "
                        "set_icon_with_as_template set_menu set_show_menu_on_left_click "
                        "set_temp_dir_path set_title set_tooltip set_visible"},
    PluginGrant{"updater", "check download download_and_install install"},
    PluginGrant{"webview", "create_webview_window get_all_webviews internal_toggle_devtools "
                           "webview_position webview_size"},
    PluginGrant{"window", "activity_name available_monitors close current_monitor "
                          "cursor_position destroy get_all_windows inner_position inner_size "
                          "internal_toggle_maximize is_always_on_top is_closable is_decorated "
                          "is_enabled is_focused is_fullscreen is_maximizable is_maximized "
                          "is_minimizable is_minimized is_resizable is_visible maximize minimize "
                          "monitor_from_point outer_position outer_size primary_monitor "
                          "scale_factor scene_identifier set_title start_dragging theme title "
                          "toggle_maximize unmaximize"},
};
// clang-format on

std::unordered_set<std::string> build_grant() {
    // Repeated words, or a command listed under two plugins with the same plugin name, collapse
    // into a single set entry.
    std::unordered_set<std::string> out;
    for (const auto& grant : kGrant) {
        std::string_view rest = grant.commands;
        // Trace of "copy_file exists": space is 9, "copy_file" is stored, and the prefix of 10 is
        // dropped. Then find gives npos, the whole rest "exists" is the word, and the loop ends.
        while (!rest.empty()) {
            auto space = rest.find(' ');
            auto word = rest.substr(0, space);
            // Doubled, leading or trailing spaces give empty words, which are skipped rather than
            // stored as "plugin:fs|".
            if (!word.empty())
                out.insert("plugin:" + std::string(grant.plugin) + "|" + std::string(word));
            if (space == std::string_view::npos) break;
            rest.remove_prefix(space + 1);
        }
    }
    return out;
}

}  // namespace

// Checks the prefix only; the "<plugin>|<command>" part is not validated here.
bool is_plugin_command(std::string_view command) { return command.starts_with("plugin:"); }

bool plugin_command_granted(std::string_view command) {
    // Built once, on the first call; the language runs a function-local static's initializer only
    // once, even when threads reach it together.
    static const std::unordered_set<std::string> grant = build_grant();
    // The set is keyed by std::string, so the view is copied into one for the lookup.
    return grant.contains(std::string(command));
}

}  // namespace tarsel::shell
