#pragma once
// System-wide keyboard shortcuts: pressed and released even while another application
// has the keyboard. One implementation per OS; X11 key grabs here.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarsel::platform {

// An accelerator such as "CommandOrControl+Shift+Space" taken apart: modifiers and the
// key's X keysym name ("space", "a", "F5"). Command means Control here.
struct Accelerator {
    bool control = false, shift = false, alt = false, super = false;
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

// Throws std::invalid_argument with the reason for a malformed accelerator.
Accelerator parse_accelerator(const std::string& text);

class GlobalKeys {
public:
    // `shortcut` is the text it was registered with; pressed or released.
    using Handler = std::function<void(const std::string& shortcut, bool pressed)>;
    virtual ~GlobalKeys() = default;
    // All main thread. register_key and unregister_key throw std::runtime_error with the
    // reason (no X display, the key taken by another application, an unknown key).
    virtual void register_key(const std::string& shortcut) = 0;
    virtual void unregister_key(const std::string& shortcut) = 0;
    virtual bool is_registered(const std::string& shortcut) const = 0;
};

// Main thread, once GTK is up (the first call is made from a command).
std::unique_ptr<GlobalKeys> create_global_keys(GlobalKeys::Handler handler);

}  // namespace tarsel::platform
