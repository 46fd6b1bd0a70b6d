/*
 * Keeps windows by label and owns them. add replaces, and so destroys, any window already under
 * that label. find and labels skip windows whose alive() is false. Entries stay until a later add
 * replaces them or clear() drops them all.
 */
#include "shell/window_registry.hpp"

namespace tarsel::shell {

WebWindow* WindowRegistry::add(std::unique_ptr<WebWindow> window) {
    WebWindow* raw = window.get();
    windows_.insert_or_assign(raw->label(), std::move(window));
    return raw;
}

WebWindow* WindowRegistry::find(const std::string& label) const {
    auto it = windows_.find(label);
    return (it != windows_.end() && it->second->alive()) ? it->second.get() : nullptr;
}

std::vector<std::string> WindowRegistry::labels() const {
    std::vector<std::string> out;
    for (const auto& [label, window] : windows_)
        if (window->alive()) out.push_back(label);
    return out;
}

void WindowRegistry::clear() { windows_.clear(); }

}  // namespace tarsel::shell
