/*
 * Parses accelerator text into modifier flags and an X keysym name, and implements GlobalKeys with
 * key grabs on the X root window. register_key turns the keysym into a keycode and refuses a
 * keycode and modifier mask that another shortcut already holds. It then grabs that key under each
 * Caps Lock and Num Lock combination and checks for X errors synchronously. A GDK event filter,
 * installed at construction, matches root-window key events against grabs_ and calls the handler
 * once per press and once per release. Without an X11 display the object is still built, but every
 * register and unregister call throws.
 */
#include "platform/global_keys.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <vector>

namespace tarsel::platform {
namespace {

// Casting through unsigned char keeps std::tolower defined for bytes above 127.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Page key names that differ from X keysym names.
const std::map<std::string, std::string>& key_names() {
    // Keys are lowercase because parse_accelerator looks them up after lower(); the values go
    // straight to XStringToKeysym.
    static const std::map<std::string, std::string> names{
        {"space", "space"},      {"enter", "Return"},     {"return", "Return"},
        {"tab", "Tab"},          {"escape", "Escape"},    {"esc", "Escape"},
        {"backspace", "BackSpace"}, {"delete", "Delete"}, {"insert", "Insert"},
        {"home", "Home"},        {"end", "End"},          {"pageup", "Prior"},
        {"pagedown", "Next"},    {"up", "Up"},            {"down", "Down"},
        {"left", "Left"},        {"right", "Right"},      {"arrowup", "Up"},
        {"arrowdown", "Down"},   {"arrowleft", "Left"},   {"arrowright", "Right"},
        {"plus", "plus"},        {"minus", "minus"},      {"comma", "comma"},
        {"period", "period"},    {"slash", "slash"},      {"backquote", "grave"},
    };
    return names;
}

}  // namespace

Accelerator parse_accelerator(const std::string& text) {
    Accelerator out;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Each '+' ends a part: "Ctrl+Shift+Space" gives {"Ctrl", "Shift", "Space"}. When find returns
    // npos, substr clamps to the end of the text.
    for (;;) {
        const auto plus = text.find('+', start);
        parts.push_back(text.substr(start, plus - start));
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    // Empty text, a leading or trailing '+', or "++" each leave an empty part, so "Ctrl++" is
    // refused and the plus key must be written "plus".
    if (text.empty() || std::any_of(parts.begin(), parts.end(), [](auto& p) { return p.empty(); }))
        throw std::invalid_argument("malformed shortcut \"" + text + "\"");
    // Every part but the last is a modifier, matched without regard to case; every Command
    // spelling sets control.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string m = lower(parts[i]);
        bool* flag = nullptr;
        if (m == "commandorcontrol" || m == "cmdorctrl" || m == "command" || m == "cmd" ||
            m == "control" || m == "ctrl")
            flag = &out.control;
        else if (m == "shift")
            flag = &out.shift;
        else if (m == "alt" || m == "option")
            flag = &out.alt;
        else if (m == "super" || m == "meta")
            flag = &out.super;
        if (flag == nullptr) throw std::invalid_argument("unknown modifier \"" + parts[i] + "\"");
        // "Ctrl+Control+A" is refused here, since both words set the same flag.
        if (*flag) throw std::invalid_argument("modifier \"" + parts[i] + "\" given twice");
        *flag = true;
    }
    const std::string key = parts.back();
    const std::string low = lower(key);
    // Lookup order: the name table, then a single letter or digit lowercased ("A" becomes "a"),
    // then F1 to F24 ("f5" becomes "F5"). The digit check runs first, so std::stoi never sees text
    // it cannot parse.
    if (const auto it = key_names().find(low); it != key_names().end()) {
        out.key = it->second;
    } else if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
        out.key = low;
    } else if (low.size() >= 2 && low.size() <= 3 && low[0] == 'f' &&
               std::all_of(low.begin() + 1, low.end(), ::isdigit) &&
               std::stoi(low.substr(1)) >= 1 && std::stoi(low.substr(1)) <= 24) {
        out.key = "F" + low.substr(1);
    } else {
        throw std::invalid_argument("unknown key \"" + key + "\"");
    }
    return out;
}

namespace {

// Only these bits are compared on a press, so Caps Lock, Num Lock and other state bits never stop
// a match.
constexpr unsigned kRelevantMods = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;
// Caps Lock and Num Lock must not disable a shortcut: each grab is made with every
// combination of them.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

class X11GlobalKeys final : public GlobalKeys {
public:
    // When GDK's display is not X11, display_ stays null and no filter is installed;
    // require_display reports this on the first register or unregister call.
    explicit X11GlobalKeys(Handler handler) : handler_(std::move(handler)) {
        GdkDisplay* display = gdk_display_get_default();
        if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
            display_ = gdk_x11_display_get_xdisplay(display);
            gdk_display_ = display;
            // Held keys repeat as presses only, without a release between them.
            XkbSetDetectableAutoRepeat(display_, True, nullptr);
            // A null window makes the filter see events for every window, including the
            // root-window events the grabs produce. `this` is its data, so the filter must be
            // removed before the object goes.
            gdk_window_add_filter(nullptr, &X11GlobalKeys::filter, this);
        }
    }
    ~X11GlobalKeys() override {
        if (display_ == nullptr) return;
        gdk_window_remove_filter(nullptr, &X11GlobalKeys::filter, this);
        for (const auto& [name, grab] : grabs_) ungrab(grab);
    }

    // Registering the same text twice does nothing, but two different texts that resolve to the
    // same key and modifiers are refused.
    void register_key(const std::string& shortcut) override {
        require_display();
        if (grabs_.count(shortcut)) return;
        const Accelerator accel = parse(shortcut);
        const KeySym sym = XStringToKeysym(accel.key.c_str());
        // A name that is not a keysym, or a keysym the current layout cannot type, gives code 0.
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
        if (code == 0) throw std::runtime_error("no key for \"" + shortcut + "\" on this keyboard");
        Grab grab{code, mods_of(accel)};
        for (const auto& [name, other] : grabs_)
            if (other.code == grab.code && other.mods == grab.mods)
                throw std::runtime_error("the shortcut \"" + shortcut + "\" is the same keys as \"" + name + "\"");
        // XGrabKey reports failure asynchronously. XSync waits for the server, so a BadAccess
        // caused by another client's grab is caught before the trap is popped.
        gdk_x11_display_error_trap_push(gdk_display_);
        for (unsigned lock : kLockVariants)
            XGrabKey(display_, code, grab.mods | lock, DefaultRootWindow(display_), False,
                     GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        if (gdk_x11_display_error_trap_pop(gdk_display_) != 0) {
            // This releases whichever of the four variants did succeed.
            ungrab(grab);
            throw std::runtime_error("the shortcut \"" + shortcut +
                                     "\" is already taken by another application");
        }
        grabs_.emplace(shortcut, grab);
    }

    void unregister_key(const std::string& shortcut) override {
        require_display();
        // Parsing first makes malformed text throw even when it was never registered; well-formed
        // but unknown text is a no-op.
        parse(shortcut);
        const auto it = grabs_.find(shortcut);
        if (it == grabs_.end()) return;
        ungrab(it->second);
        grabs_.erase(it);
    }

    bool is_registered(const std::string& shortcut) const override {
        return grabs_.count(shortcut) != 0;
    }

private:
    // `down` records whether the last event delivered for this key was a press.
    struct Grab {
        KeyCode code;
        unsigned mods;
        bool down = false;
    };

    // Turns the parser's std::invalid_argument into the std::runtime_error that the interface
    // promises.
    static Accelerator parse(const std::string& shortcut) {
        try {
            return parse_accelerator(shortcut);
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(e.what());
        }
    }

    static unsigned mods_of(const Accelerator& a) {
        return (a.control ? ControlMask : 0) | (a.shift ? ShiftMask : 0) | (a.alt ? Mod1Mask : 0) |
               (a.super ? Mod4Mask : 0);
    }

    void require_display() const {
        if (display_ == nullptr)
            throw std::runtime_error(
                "global shortcuts are not available: they need an X11 display, and this session "
                "has none (a Wayland session without X); log in to an X11 session or start "
                "TarselSpace with GDK_BACKEND=x11");
    }

    void ungrab(const Grab& grab) {
        gdk_x11_display_error_trap_push(gdk_display_);
        for (unsigned lock : kLockVariants)
            XUngrabKey(display_, grab.code, grab.mods | lock, DefaultRootWindow(display_));
        XSync(display_, False);
        // Errors are ignored because some variants may never have been grabbed.
        gdk_x11_display_error_trap_pop_ignored(gdk_display_);
    }

    static GdkFilterReturn filter(GdkXEvent* raw, GdkEvent*, gpointer data) {
        auto* self = static_cast<X11GlobalKeys*>(data);
        const XEvent* event = static_cast<XEvent*>(raw);
        if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
        if (event->xkey.window != DefaultRootWindow(self->display_)) return GDK_FILTER_CONTINUE;
        const bool pressed = event->type == KeyPress;
        for (auto& [name, grab] : self->grabs_) {
            if (grab.code != event->xkey.keycode) continue;
            // A release may come after a modifier went up first: match it by key alone.
            if (pressed && (event->xkey.state & kRelevantMods) != grab.mods) continue;
            // With detectable auto-repeat, a held key repeats as presses while `down` is already
            // true. A release that has no delivered press before it is skipped as well.
            if (pressed == grab.down) continue;  // a held key's repeats
            grab.down = pressed;
            // The name is copied and the loop returns at once, since the handler may unregister
            // this shortcut and erase the map entry the loop is on.
            const std::string shortcut = name;
            self->handler_(shortcut, pressed);
            // Removing the event keeps a matched key event away from GDK's own processing;
            // unmatched events continue as usual.
            return GDK_FILTER_REMOVE;
        }
        return GDK_FILTER_CONTINUE;
    }

    Handler handler_;
    Display* display_ = nullptr;
    GdkDisplay* gdk_display_ = nullptr;
    std::map<std::string, Grab> grabs_;
};

}  // namespace

std::unique_ptr<GlobalKeys> create_global_keys(GlobalKeys::Handler handler) {
    // The X11 implementation is always returned; whether a display exists is checked only when
    // keys are registered or unregistered.
    return std::make_unique<X11GlobalKeys>(std::move(handler));
}

}  // namespace tarsel::platform
