#pragma once
#include <cstddef>

#include "pty_sessions.hpp"
#include "shell/command_registry.hpp"

namespace tarsel::pty {

struct PtyPluginOptions {
    // The application runs under automation (--automation): only then may the
    // environment variable TARSEL_PTY_READ_CAP (1 to 16 MiB) change the read cap, so
    // benchmarks can compare caps. Normal runs always use kReadCap.
    bool automation = false;
};

// Registers "plugin:pty|spawn", read, write, resize, kill and exitstatus on the
// application's sessions, which live as long as the process, and returns them.
PtySessions& register_pty_plugin(shell::CommandRegistry& registry,
                                 const PtyPluginOptions& options = {});

// The same commands over `sessions`, each read returning at most `read_cap` bytes.
void register_pty_commands(shell::CommandRegistry& registry, PtySessions& sessions,
                           std::size_t read_cap = kReadCap);

std::size_t read_cap_for(const PtyPluginOptions& options);

}  // namespace tarsel::pty
