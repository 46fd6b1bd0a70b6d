#pragma once
// What the page needs from the native side to connect the account: the session token in
// the desktop's credential store, and the platform service's origin this run points at.
#include "shell/command_registry.hpp"

namespace tarsel::commands {

// Adds credential_read, credential_write, credential_delete and platform_origin.
void register_account_commands(shell::CommandRegistry& registry);

}  // namespace tarsel::commands
