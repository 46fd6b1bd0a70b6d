#pragma once
// Handing links and files to the desktop: "plugin:opener|open_url",
// "plugin:opener|reveal_item_in_dir" and "plugin:shell|open".
#include <optional>
#include <string>
#include <string_view>

#include "shell/command_registry.hpp"

namespace tarsel::plugins {

// A link the page may hand to the desktop: mailto:, tel:, http:// or https:// (the scheme
// in any case), the rest plain URI characters (ASCII, no spaces or controls; anything else
// percent-encoded) with a host for the web schemes. Returns the link with its scheme in
// lower case, as handlers are registered; nullopt when it is outside that scope.
std::optional<std::string> openable_url(std::string_view url);

// The same rules, for http:// and https:// only.
std::optional<std::string> web_url(std::string_view url);

// The text of a refusal: names the command and the URL (escaped, so a newline shows as \n).
std::string refused_url_message(std::string_view command, std::string_view url,
                                std::string_view allowed);

// Hands an http:// or https:// link (checked as `web_url` does) to the user's browser
// without waiting for it; anything else, or a failure, is only reported on stderr.
void open_in_browser(std::string_view url);

void register_opener_plugin(shell::CommandRegistry& registry);

}  // namespace tarsel::plugins
