#pragma once
// Commands that act on the host: git, folder links, the login shells, and the scheduler
// that exists only on Windows.
#include "shell/command_registry.hpp"

namespace tarsel::commands {

// Adds run_git, link_dir, unlink_dir, run_schtasks and available_shells.
void register_host_commands(shell::CommandRegistry& registry);

}  // namespace tarsel::commands
