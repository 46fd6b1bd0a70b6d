#pragma once
#include "plugins/plugin_context.hpp"
#include "shell/command_registry.hpp"

namespace tarsel::plugins {

// "plugin:process|exit" and "plugin:process|restart". Both quit the application the
// ordinary way (the main loop ends, the windows and their pages close); once GTK reports
// the shutdown, the process ends with the page's code, or is replaced by a fresh start of
// the same binary with the same arguments and working folder. The single-instance bus
// name is given up before that, so the new start becomes the running instance instead of
// handing its arguments to the old one. Call early: the launch is captured here.
void register_process_plugin(shell::CommandRegistry& registry, PluginContext& context);

// A restart from now on starts `program` instead of the binary this process was started
// from (an installed update's). Any thread.
void set_restart_program(const std::string& program);

}  // namespace tarsel::plugins
