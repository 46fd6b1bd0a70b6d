/*
 * Tests two platform helpers. is_terminal_class decides from a window's WM_CLASS instance and
 * class names whether it is a terminal. parse_accelerator turns shortcut text into four modifier
 * flags and a key name, or throws invalid_argument.
 */
#include <gtest/gtest.h>

#include "platform/global_keys.hpp"
#include "platform/synthetic_keys.hpp"

namespace tarsel::voice {
namespace {

TEST(PasteShortcut, TerminalsAreKnownByEitherWmClassName) {
    struct Case {
        const char* instance;
        const char* klass;
        bool terminal;
    };
    // Either name alone is enough (wezterm matches by class with an empty instance). "xtermish"
    // shows that a name must match whole, not by prefix.
    const Case cases[] = {
        {"xterm", "XTerm", true},
        {"gnome-terminal-server", "Gnome-terminal", true},
        {"konsole", "konsole", true},
        {"Alacritty", "Alacritty", true},
        {"kitty", "kitty", true},
        {"", "org.wezfurlong.wezterm", true},
        {"urxvt", "URxvt", true},
        {"firefox", "Firefox", false},
        {"code", "Code", false},
        {"xtermish", "Xtermish", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_terminal_class(c.instance, c.klass), c.terminal) << c.instance << "/" << c.klass;
}

TEST(GlobalShortcut, AcceleratorsParseIntoModifiersAndAKeyOrAreRefused) {
    using platform::Accelerator;
    struct Case {
        const char* text;
        Accelerator expected;  // key empty: refused
    };
    // Names are case-insensitive with aliases: CommandOrControl sets the first flag, Option the
    // third, super the fourth. Keys are normalised: "Space" becomes "space" and PageDown becomes
    // "Next". Refused: empty text or parts, a repeated modifier, an unknown one, F25, no real key,
    // and "%".
    const Case cases[] = {
        {"CommandOrControl+Shift+Space", {true, true, false, false, "space"}},
        {"Ctrl+Alt+K", {true, false, true, false, "k"}},
        {"super+f12", {false, false, false, true, "F12"}},
        {"Shift+PageDown", {false, true, false, false, "Next"}},
        {"F5", {false, false, false, false, "F5"}},
        {"Option+7", {false, false, true, false, "7"}},
        {"", {}},
        {"Ctrl+", {}},
        {"+A", {}},
        {"Ctrl+Ctrl+A", {}},
        {"Hyper+A", {}},
        {"Ctrl+F25", {}},
        {"Ctrl+Shift", {}},
        {"Ctrl+%", {}},
    };
    for (const auto& c : cases) {
        // An empty expected key marks a case that must throw.
        if (c.expected.key.empty()) {
            EXPECT_THROW(platform::parse_accelerator(c.text), std::invalid_argument) << c.text;
        } else {
            EXPECT_EQ(platform::parse_accelerator(c.text), c.expected) << c.text;
        }
    }
}

}  // namespace
}  // namespace tarsel::voice
