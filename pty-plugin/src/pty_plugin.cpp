#include "pty_plugin.hpp"

namespace tarsel::pty {

void register_pty_plugin(shell::CommandRegistry&) {}

}  // namespace tarsel::pty
