#pragma once
#include "shell/command_registry.hpp"

namespace tarsel::pty {

// Registers "plugin:pty|spawn", read, write, resize, kill and exitstatus.
void register_pty_plugin(shell::CommandRegistry& registry);

}  // namespace tarsel::pty
