/*
 * Builds the command table of one Instance and says which page it shows. register_commands runs
 * the plugins passed in first, each with the registry, launch options and event hub, then the host
 * and account commands, the bench commands under automation only, the built-in plugins, and
 * finally page_ready. Several plugins share plugin_context, and lambdas capture the Instance by
 * reference, so it must outlive every command it registers.
 */
#include "app/instance.hpp"

#include <chrono>
#include <cstdio>

#include "commands/account_commands.hpp"
#include "commands/bench_commands.hpp"
#include "commands/host_commands.hpp"
#include "plugins/app_plugin.hpp"
#include "plugins/deep_link_plugin.hpp"
#include "plugins/dialog_plugin.hpp"
#include "plugins/event_plugin.hpp"
#include "plugins/fs_plugin.hpp"
#include "plugins/global_shortcut_plugin.hpp"
#include "plugins/notification_plugin.hpp"
#include "plugins/opener_plugin.hpp"
#include "plugins/path_plugin.hpp"
#include "plugins/process_plugin.hpp"
#include "plugins/store_plugin.hpp"
#include "plugins/updater_plugin.hpp"
#include "plugins/webview_plugin.hpp"
#include "plugins/window_plugin.hpp"
#include "shell/asset_protocol.hpp"

namespace tarsel::app {
namespace {

// Set during static initialisation, before main runs, so the page_ready log measures time from
// close to process start.
const auto kProcessStart = std::chrono::steady_clock::now();

}  // namespace

std::string Instance::page_url() const {
    // With no dev_url, the page comes from kAppOrigin followed by "/index.html"; otherwise the
    // development URL is used as is.
    return options.dev_url.empty() ? std::string(shell::kAppOrigin) + "/index.html"
                                   : options.dev_url;
}

void register_commands(Instance& self, const std::vector<PluginSetup>& plugins) {
    for (const auto& setup : plugins) setup(self.registry, self.options, self.events);
    commands::register_host_commands(self.registry);
    commands::register_account_commands(self.registry);
    // Bench commands are registered only when the process was started with --automation.
    if (self.options.automation) commands::register_bench_commands(self.registry);
    plugins::register_app_plugin(self.registry);
    plugins::register_event_plugin(self.registry, self.events);
    plugins::register_window_plugin(
        self.registry, [&self](const std::string& label) { return self.windows.find(label); });
    plugins::register_window_queries(self.registry, self.plugin_context);
    plugins::register_dialog_plugin(self.registry, self.plugin_context);
    plugins::register_notification_plugin(self.registry);
    plugins::register_deep_link_plugin(self.registry, self.deep_links);
    plugins::register_opener_plugin(self.registry);
    plugins::register_global_shortcut_plugin(self.registry, self.events);
    plugins::register_process_plugin(self.registry, self.plugin_context);
    plugins::register_webview_plugin(self.registry, self.plugin_context);
    plugins::register_fs_plugin(self.registry, self.plugin_context);
    plugins::register_path_plugin(self.registry, self.plugin_context);
    plugins::register_store_plugin(self.registry, self.plugin_context);
    plugins::register_updater_plugin(self.registry, self.plugin_context);
    self.registry.add("page_ready", shell::CommandKind::Main,
                      [&self](shell::ArgReader&) -> shell::CommandWork {
                          // The reader's arguments are ignored; the returned work logs the elapsed
                          // time, tells the event hub the page is ready and answers with null
                          // JSON. For a page that calls this 850 ms after kProcessStart, the log
                          // reads "page ready after 850 ms".
                          return [&self]() -> shell::CommandResult {
                              const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - kProcessStart)
                                                  .count();
                              std::fprintf(stderr, "[startup] page ready after %lld ms\n",
                                           static_cast<long long>(ms));
                              self.events.page_ready();
                              return shell::Json();
                          };
                      });
}

}  // namespace tarsel::app
