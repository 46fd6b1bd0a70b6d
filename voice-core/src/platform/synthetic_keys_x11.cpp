/*
 * Sends Ctrl+V or Ctrl+Shift+V to the focused application through the XTest extension of the X
 * display GDK is using, and tells terminal windows apart so the right shortcut is chosen. The
 * display is looked up from GDK's default display on every call, and is absent under a non-X11
 * backend. Terminal detection reads the active window from a root window property, falls back to
 * the input focus, then climbs parent windows until one has a class hint, and matches its names
 * against a fixed list.
 */
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/synthetic_keys.hpp"
#include "shell/command_error.hpp"

namespace tarsel::voice {
namespace {

constexpr const char* kNoEventSource = "failed creating event source";

// Lower-case WM_CLASS names (instance or class) of terminal emulators.
constexpr std::array<std::string_view, 40> kTerminalClasses{
    "xterm", "uxterm", "gnome-terminal", "gnome-terminal-server", "org.gnome.terminal",
    "kgx", "org.gnome.console", "konsole", "org.kde.konsole", "xfce4-terminal",
    "terminator", "tilix", "com.gexperts.tilix", "alacritty", "kitty", "urxvt", "rxvt",
    "urxvt-unicode", "st", "st-256color", "wezterm", "org.wezfurlong.wezterm", "foot",
    "footclient", "sakura", "lxterminal", "mate-terminal", "qterminal", "terminology",
    "guake", "tilda", "yakuake", "cool-retro-term", "hyper", "tabby", "ghostty",
    "com.mitchellh.ghostty", "blackbox", "com.raggesilver.blackbox", "x-terminal-emulator"};

// Each byte goes through unsigned char, so bytes above 127 never reach tolower as negative values.
// Under the default C locale only ASCII letters change.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

Display* x_display() {
    GdkDisplay* display = gdk_display_get_default();
    // Under Wayland or another non-X11 GDK backend there is no Xlib display, and every caller
    // treats nullptr as unavailable.
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

bool has_xtest(Display* display) {
    int event_base, error_base, major, minor;
    return XTestQueryExtension(display, &event_base, &error_base, &major, &minor) != 0;
}

Window active_window(Display* display) {
    // Only looked up if it already exists: when no client has created the atom, no window manager
    // publishes it, and the focus fallback is used.
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active != None) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data != nullptr) {
            // Only a single-window answer counts; a value of None (no active window) falls through
            // to the input focus.
            const Window window = count == 1 ? *reinterpret_cast<Window*>(data) : None;
            XFree(data);
            if (window != None) return window;
        }
    }
    Window focus = None;
    int revert;
    XGetInputFocus(display, &focus, &revert);
    // PointerRoot means the focus follows the pointer with no fixed window, so there is nothing to
    // check and the result counts as not a terminal.
    return focus == PointerRoot ? None : focus;
}

// The WM_CLASS of `window` or of the nearest ancestor that has one (the focus window is
// often a child of the application's top-level window).
bool window_is_terminal(Display* display, Window window) {
    // At most eight levels are climbed, and the walk stops at the root, so a window with no class
    // hint up to its top level counts as not a terminal.
    for (int depth = 0; window != None && depth < 8; ++depth) {
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) != 0) {
            // A match on either name is enough; a missing name is passed as empty, which never
            // matches.
            const bool terminal = is_terminal_class(hint.res_name ? hint.res_name : "",
                                                    hint.res_class ? hint.res_class : "");
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            return terminal;
        }
        Window root, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) break;
        // Only the parent is needed, so the child list is freed at once.
        if (children) XFree(children);
        if (parent == root) break;
        window = parent;
    }
    return false;
}

}  // namespace

bool is_terminal_class(std::string_view instance, std::string_view klass) {
    // Empty names are rejected before the lookup.
    const auto known = [](std::string_view name) {
        const std::string low = lower(name);
        return !low.empty() && std::find(kTerminalClasses.begin(), kTerminalClasses.end(), low) !=
                                   kTerminalClasses.end();
    };
    return known(instance) || known(klass);
}

std::optional<std::string> synthetic_input_problem() {
    Display* display = x_display();
    if (display == nullptr)
        return std::string(
            "Typing into other apps needs an X11 display, and this session has none (a Wayland "
            "session without X): log in to an X11 (Xorg) session, or start TarselSpace with "
            "GDK_BACKEND=x11 to type into X11 apps, then reopen the app");
    if (!has_xtest(display))
        return std::string(
            "Typing into other apps needs the XTest extension of the X server, which this display "
            "does not offer: enable XTest in the X server's configuration, then reopen the app");
    return std::nullopt;
}

bool front_window_is_terminal() {
    Display* display = x_display();
    return display != nullptr && window_is_terminal(display, active_window(display));
}

void send_paste_shortcut(bool terminal) {
    Display* display = x_display();
    // With no X11 display or no XTest, this fails early with the same message as missing keycodes.
    if (display == nullptr || !has_xtest(display)) throw shell::CommandError(kNoEventSource);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    // Shift is required only for terminals, so a keymap without it still allows Ctrl+V.
    if (control == 0 || v == 0 || (terminal && shift == 0))
        throw shell::CommandError(kNoEventSource);
    const auto key = [display](KeyCode code, bool down) {
        if (XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime) == 0)
            throw shell::CommandError("the X server refused a synthetic key event");
    };
    // Modifiers are pressed before v and released after it in reverse order, so the target sees v
    // only while they are held.
    key(control, true);
    if (terminal) key(shift, true);
    key(v, true);
    key(v, false);
    if (terminal) key(shift, false);
    key(control, false);
    // Xlib buffers the events; flushing sends them now rather than at the next round trip.
    XFlush(display);
}

}  // namespace tarsel::voice
