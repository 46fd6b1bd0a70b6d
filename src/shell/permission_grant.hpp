#pragma once
// The plugin commands window "main" may call. Anything else under "plugin:" is refused
// before any plugin code runs; application commands are not subject to the grant.
#include <string_view>

namespace tarsel::shell {

// True when `command` ("plugin:<plugin>|<command>") is granted to window "main".
bool plugin_command_granted(std::string_view command);

// True for names of the form "plugin:<plugin>|<command>".
bool is_plugin_command(std::string_view command);

}  // namespace tarsel::shell
