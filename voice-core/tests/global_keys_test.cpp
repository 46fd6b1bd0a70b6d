// System-wide shortcuts on a private X server: presses and releases reach the handler,
// a key another client holds is refused with a clear reason.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
// X11 after GoogleTest: Xlib's None macro would clash with a GoogleTest name.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/global_keys.hpp"

namespace tarsel::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Dispatches main-loop events without blocking until the condition holds or five seconds pass. It
// returns the final check, so a success on the last pass still counts.
bool spin_until(const std::function<bool()>& condition) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!condition() && Clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    return condition();
}

// Keeps dispatching events for a fixed time, so that any late or extra key report arrives before
// the test checks what it has seen.
void spin_for(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

// Presses the keys in order, then releases them in reverse, as another client would.
void type_chord(const std::vector<KeySym>& keys, int repeats = 0) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    for (KeySym key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
    // The repeats are extra presses of the last key with no releases in between; the test expects
    // them to add no further reports.
    for (int i = 0; i < repeats; ++i)  // a held key's auto-repeat
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys.back()), True, 0);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, 0);
    // Sends the queued fake events to the server at once instead of waiting for the buffer to
    // fill.
    XFlush(display);
}

TEST(GlobalKeys, ARegisteredShortcutReportsOnePressAndOneRelease) {
    std::vector<std::string> seen;
    auto keys = create_global_keys([&](const std::string& shortcut, bool pressed) {
        seen.push_back(shortcut + (pressed ? " Pressed" : " Released"));
    });
    keys->register_key("CommandOrControl+Shift+Space");
    EXPECT_TRUE(keys->is_registered("CommandOrControl+Shift+Space"));
    type_chord({XK_Control_L, XK_Shift_L, XK_space}, 3);
    // Waits for the two expected reports, then spins another 100 ms so that any report caused by
    // the repeats would show up before the comparison.
    EXPECT_TRUE(spin_until([&] { return seen.size() >= 2; }));
    spin_for(std::chrono::milliseconds(100));
    EXPECT_EQ(seen, (std::vector<std::string>{"CommandOrControl+Shift+Space Pressed",
                                              "CommandOrControl+Shift+Space Released"}));
    // Other modifiers are another shortcut.
    seen.clear();
    type_chord({XK_Control_L, XK_space});
    spin_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(seen.empty());
    keys->unregister_key("CommandOrControl+Shift+Space");
    EXPECT_FALSE(keys->is_registered("CommandOrControl+Shift+Space"));
    // After unregistering, even the exact chord must produce no report.
    type_chord({XK_Control_L, XK_Shift_L, XK_space});
    spin_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(seen.empty());
}

TEST(GlobalKeys, RefusalsSayWhy) {
    // Another client holds Alt+F7.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_F7), Mod1Mask, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    // The handler ignores events; only the outcome of each registration is checked.
    auto keys = create_global_keys([](const std::string&, bool) {});
    struct Case {
        const char* shortcut;
        const char* reason;
    };
    const Case cases[] = {
        {"Alt+F7", "already taken by another application"},
        {"Ctrl+Hyper+A", "unknown modifier"},
        {"Ctrl+", "malformed shortcut"},
    };
    for (const auto& c : cases) {
        try {
            // Each case must throw a runtime_error whose message contains the reason text. A
            // registration that succeeds is a failure, and the shortcut must not be left
            // registered.
            keys->register_key(c.shortcut);
            ADD_FAILURE() << c.shortcut << " was registered";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_FALSE(keys->is_registered(c.shortcut));
    }
    keys->register_key("Ctrl+Alt+K");
    // Control and Ctrl are both accepted, and the letter's case differs, yet this is the same key
    // combination as the one just registered, so it is refused.
    EXPECT_THROW(keys->register_key("Control+Alt+k"), std::runtime_error);  // the same keys
    // Closing the other client's connection releases its Alt+F7 grab.
    XCloseDisplay(other);
}

}  // namespace
}  // namespace tarsel::platform
