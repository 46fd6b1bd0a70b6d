/*
 * Checks the shell's gate for plugin commands against a table of names. is_plugin_command says
 * whether a name carries the plugin prefix. plugin_command_granted accepts only names that equal a
 * granted command byte for byte, with no trimming, no case folding and no partial match.
 */
#include "shell/permission_grant.hpp"

#include <gtest/gtest.h>

namespace tarsel::shell {
namespace {

TEST(PermissionGrant, OnlyExactlyNamedPluginCommandsAreGranted) {
    struct Case {
        const char* command;
        bool plugin;
        bool granted;
    };
    // Any row starting with exactly "plugin:" counts as a plugin command even when it is
    // malformed, such as "plugin:" alone; a leading space or a capital P means it is not one.
    const Case cases[] = {
        {"plugin:fs|read_dir", true, true},
        {"plugin:fs|copy_file", true, true},
        {"plugin:pty|spawn", true, true},
        {"plugin:window|start_dragging", true, true},
        {"plugin:deep-link|get_current", true, true},
        {"plugin:updater|download_and_install", true, true},
        {"plugin:fs|delete_everything", true, false},
        {"plugin:fs|read_dir ", true, false},
        {" plugin:fs|read_dir", false, false},
        {"plugin:FS|read_dir", true, false},
        {"plugin:fs|READ_DIR", true, false},
        {"plugin:fs|", true, false},
        {"plugin:|read_dir", true, false},
        {"plugin:fs", true, false},
        {"plugin:", true, false},
        {"plugin:fs|read_dir|read_dir", true, false},
        {"plugin:pty|read_dir", true, false},  // a command of another plugin
        {"run_git", false, false},
        {"page_ready", false, false},
        {"Plugin:fs|read_dir", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        // Puts the failing row's name in the output, since otherwise a loop over a table reports
        // only the line of the check.
        SCOPED_TRACE(c.command);
        EXPECT_EQ(is_plugin_command(c.command), c.plugin);
        EXPECT_EQ(plugin_command_granted(c.command), c.granted);
    }
    // A NUL inside the name is part of it, not its end.
    EXPECT_FALSE(plugin_command_granted(std::string_view("plugin:fs|read_dir\0x", 20)));
}

}  // namespace
}  // namespace tarsel::shell
