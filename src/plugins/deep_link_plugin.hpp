#pragma once
// "plugin:deep-link|…": links of the application's URL scheme. The desktop hands an opened
// link to the application as a launch argument: a first launch keeps its links for the
// page to ask for, a second launch's links reach the running page as an event.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_registry.hpp"

namespace tarsel::plugins {

inline constexpr const char* kDeepLinkScheme = "tarselspace";
inline constexpr const char* kNewUrlEvent = "deep-link://new-url";

// True for "tarselspace://…" (the scheme in any case) that is valid UTF-8 without control
// characters; anything else on a command line is not a link for the page.
bool is_app_link(std::string_view arg);

// The application's links among a launch's arguments (argv[0] is the program), in order.
std::vector<std::string> app_links(const std::vector<std::string>& argv);

class DeepLinks {
public:
    using Emit = std::function<void(const std::string& event, const shell::Json& payload)>;
    explicit DeepLinks(Emit emit) : emit_(std::move(emit)) {}

    // The first launch's arguments: their links are what get_current answers.
    void launched_with(const std::vector<std::string>& argv);
    // A second launch's arguments: their links go to the page as one event.
    void opened(const std::vector<std::string>& argv);
    // The links the application was launched with, or null when there were none.
    shell::Json current() const;

private:
    Emit emit_;
    mutable std::mutex mutex_;
    std::optional<std::vector<std::string>> current_;
};

void register_deep_link_plugin(shell::CommandRegistry& registry, const DeepLinks& links);

}  // namespace tarsel::plugins
