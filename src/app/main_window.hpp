#pragma once
// The main window: its web context, the application page with the bridge, the policy and
// load handlers that keep it on that page, and the pop-out windows that share its context.
#include <gtk/gtk.h>

#include "app/instance.hpp"

namespace tarsel::app {

// Creates the web context, the bridge and window "main", and loads the page (under
// automation the driver navigates instead). Main thread, once.
void open_main_window(GtkApplication* app, Instance& self);

// A window showing untrusted web content; nullptr before the main window exists.
shell::WebWindow* open_content_window(Instance& self, const shell::WindowOptions& options);

}  // namespace tarsel::app
