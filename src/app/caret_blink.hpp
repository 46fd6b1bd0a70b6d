#pragma once
// A focused text field's caret blinks only for a while after the user's last key or click,
// as GTK's own entries do (gtk-cursor-blink-timeout). WebKit blinks the caret for as long
// as the field has focus, and the terminal's hidden input field always has it: each blink
// repaints the page and wakes both processes, most of what an idle window costs. After
// the timeout the caret stays on until the next key or click.
typedef struct _GtkWindow GtkWindow;

namespace tarsel::app {

// Watches the keys and clicks of `window` for as long as it lives. Does nothing when the
// desktop's caret does not blink.
void keep_caret_blink_short(GtkWindow* window);

}  // namespace tarsel::app
