#pragma once
// Synthetic key input to whatever window has the keyboard, for pasting into other
// applications. X11 with the XTest extension; the answers say why when it is not there.
#include <optional>
#include <string>
#include <string_view>

namespace tarsel::voice {

// nullopt when synthetic key input works on the application's display, else what the
// user can do about it. Main thread.
std::optional<std::string> synthetic_input_problem();

// Whether a window of this WM_CLASS (instance and class names) is a terminal emulator,
// where Ctrl+V types a control character and the paste shortcut is Ctrl+Shift+V.
bool is_terminal_class(std::string_view instance, std::string_view klass);

// Whether the active window (_NET_ACTIVE_WINDOW, else the focus window) is a terminal.
// Main thread.
bool front_window_is_terminal();

// Sends the paste shortcut (Ctrl+V, or Ctrl+Shift+V when `terminal`) to the window in
// front. Throws shell::CommandError. Main thread.
void send_paste_shortcut(bool terminal);

}  // namespace tarsel::voice
