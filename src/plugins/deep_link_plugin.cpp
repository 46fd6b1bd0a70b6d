/*
 * Picks the application's own links out of launch arguments and routes them two ways: a first
 * launch stores them under the mutex for get_current, and a later launch sends them to the page as
 * one event.
 */
#include "plugins/deep_link_plugin.hpp"

#include <algorithm>
#include <cctype>

#include "shell/utf8.hpp"

namespace tarsel::plugins {

bool is_app_link(std::string_view arg) {
    const std::string_view scheme(kDeepLinkScheme);
    const std::string_view separator("://");
    if (arg.size() < scheme.size() + separator.size()) return false;
    const bool scheme_matches = std::equal(
        scheme.begin(), scheme.end(), arg.begin(),
        [](char want, char got) { return want == std::tolower(static_cast<unsigned char>(got)); });
    if (!scheme_matches || arg.substr(scheme.size(), separator.size()) != separator) return false;
    // A link is passed on to the page as text, unchanged: it must be text.
    if (shell::utf8_lossy(arg) != arg) return false;
    // Rejects C0 control bytes and DEL, such as an embedded newline or tab.
    return std::none_of(arg.begin(), arg.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

std::vector<std::string> app_links(const std::vector<std::string>& argv) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < argv.size(); ++i)
        if (is_app_link(argv[i])) out.push_back(argv[i]);
    return out;
}

void DeepLinks::launched_with(const std::vector<std::string>& argv) {
    auto links = app_links(argv);
    std::lock_guard lock(mutex_);
    // A launch without links leaves nullopt, so current() answers null rather than an empty list.
    if (links.empty())
        current_.reset();
    else
        current_ = std::move(links);
}

void DeepLinks::opened(const std::vector<std::string>& argv) {
    auto links = app_links(argv);
    // emit_ runs on the caller's thread without taking the mutex.
    if (!links.empty()) emit_(kNewUrlEvent, shell::Json(links));
}

shell::Json DeepLinks::current() const {
    std::lock_guard lock(mutex_);
    return current_ ? shell::Json(*current_) : shell::Json(nullptr);
}

void register_deep_link_plugin(shell::CommandRegistry& registry, const DeepLinks& links) {
    // `links` is captured by reference, so the DeepLinks object must outlive the registered
    // command.
    registry.add("plugin:deep-link|get_current", shell::CommandKind::Async,
                 [&links](shell::ArgReader&) -> shell::CommandWork {
                     return [&links]() -> shell::CommandResult { return links.current(); };
                 });
}

}  // namespace tarsel::plugins
