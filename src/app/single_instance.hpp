#pragma once
// One instance per session: the first launch opens the main window and runs the start-up
// hook; a second launch hands its arguments and working folder to the running instance.
#include <gtk/gtk.h>

#include "app/instance.hpp"

namespace tarsel::app {

// Connects the application's "command-line" handler; `self` must outlive `app`'s run.
void handle_command_lines(GtkApplication* app, Instance& self);

}  // namespace tarsel::app
