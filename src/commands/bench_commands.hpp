#pragma once
#include "shell/command_registry.hpp"

namespace tarsel::commands {

// Echo commands that measure the bridge itself; registered only for automation sessions.
void register_bench_commands(shell::CommandRegistry& registry);

}  // namespace tarsel::commands
