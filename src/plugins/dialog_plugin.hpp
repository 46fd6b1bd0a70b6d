#pragma once
// Native file and message dialogs for the page: "plugin:dialog|open", "save" and
// "message", modal to the application window.
//
// A call waits on the blocking pool while the dialog is up; the dialog itself runs on the
// main loop without a nested loop, so other calls and events keep flowing and the reply
// goes out when the user answers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "plugins/plugin_context.hpp"
#include "shell/command_registry.hpp"

namespace tarsel::plugins {

struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;  // globs, e.g. "*.[pP][nN][gG]"
};

struct FileDialogRequest {
    bool save = false;
    bool directory = false;
    bool multiple = false;
    std::string title;
    std::optional<std::string> default_path;
    std::vector<FileFilter> filters;
};

// A message with one button (OK), or a confirmation with two (OK and Cancel) when the
// page names a cancel label. The kind only picks the icon. Escape or closing the dialog
// answers false, like Cancel.
struct MessageRequest {
    std::string message;
    std::string title;
    GtkMessageType kind = GTK_MESSAGE_INFO;
    std::string ok_label;                     // with GTK mnemonics: "_OK"
    std::optional<std::string> cancel_label;  // set for a confirmation
};

FileDialogRequest read_file_dialog(shell::ArgReader& args, bool save);
MessageRequest read_message(shell::ArgReader& args);

// A glob matching the extension in any letter case ("png" -> "*.[pP][nN][gG]"); "*" is
// every file.
std::string extension_glob(std::string_view extension);

void register_dialog_plugin(shell::CommandRegistry& registry, PluginContext& context);

}  // namespace tarsel::plugins
