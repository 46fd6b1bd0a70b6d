/*
 * Runs native GTK file and message dialogs for page commands. Arguments are parsed into a request
 * first; the command's blocking work then posts the dialog's start to the main thread and waits on
 * a promise. The answer callback is stored on the dialog as GObject data, and it is called from
 * the response handler or, when the dialog goes away unanswered, with a default value. A shared
 * flag lets only the first answer reach the promise, so the later call from the data's destructor
 * does nothing.
 */
#include "plugins/dialog_plugin.hpp"

#include <cctype>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "build_config.hpp"
#include "shell/executors.hpp"
#include "shell/glib_ptr.hpp"

namespace tarsel::plugins {
namespace {

namespace fs = std::filesystem;
using shell::ArgReader;
using shell::Json;

using Answer = std::function<void(Json)>;

// The answer a dialog gives when it goes away unanswered (its parent closed).
struct PendingAnswer {
    Answer answer;
    Json unanswered;
    // Runs when the dialog object drops this data; after a response, this second call is ignored
    // by the answered flag in ask_on_main.
    ~PendingAnswer() { answer(unanswered); }
};
constexpr const char* kAnswerKey = "tarsel-answer";

void attach_answer(gpointer dialog, Answer answer, Json unanswered) {
    // The destroy notify ties the PendingAnswer's lifetime to the dialog object.
    g_object_set_data_full(G_OBJECT(dialog), kAnswerKey,
                           new PendingAnswer{std::move(answer), std::move(unanswered)},
                           [](gpointer p) { delete static_cast<PendingAnswer*>(p); });
}

void give_answer(gpointer dialog, Json value) {
    // Requires attach_answer to have run on this dialog, otherwise the data pointer is null.
    static_cast<PendingAnswer*>(g_object_get_data(G_OBJECT(dialog), kAnswerKey))
        ->answer(std::move(value));
}

// Starts the dialog on the main thread and waits here for its answer.
Json ask_on_main(std::function<void(Answer)> start) {
    // Shared because the answer callback stored on the dialog can run after the posted lambda has
    // returned.
    auto promise = std::make_shared<std::promise<Json>>();
    auto future = promise->get_future();
    shell::post_to_main([promise, start = std::move(start)] {
        auto answered = std::make_shared<bool>(false);  // touched on the main thread only
        Answer answer = [promise, answered](Json value) {
            // exchange returns the old value, so only the first answer sets the promise; a second
            // set_value would throw std::future_error.
            if (std::exchange(*answered, true)) return;
            promise->set_value(std::move(value));
        };
        try {
            start(answer);
        } catch (...) {
            // An exception thrown by start before any answer goes to the waiting thread, where
            // future.get() rethrows it.
            if (!std::exchange(*answered, true)) promise->set_exception(std::current_exception());
        }
    });
    // Blocks the calling thread until an answer or an exception arrives.
    return future.get();
}

GtkWindow* main_window(PluginContext& context) {
    shell::WebWindow* window = context.windows.find("main");
    // Without a window named "main" the dialog is created with no parent.
    return window ? window->window() : nullptr;
}

// Page labels are shown as written: an underscore is not a mnemonic.
std::string literal_label(const std::string& label) {
    std::string out;
    for (char c : label) {
        // Doubling each underscore makes GTK show a literal one: "save_as" becomes "save__as".
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

void apply_default_path(GtkFileChooser* chooser, const std::string& text, bool save) {
    fs::path path(text);
    if (path.is_relative()) {
        // A bare name is the name to save under; anything else is taken from home.
        if (save && !path.has_parent_path()) {
            gtk_file_chooser_set_current_name(chooser, text.c_str());
            return;
        }
        path = fs::path(g_get_home_dir()) / path;
    }
    // The error_code overloads make a missing or unreadable path count as not a directory instead
    // of throwing.
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    // For a file path, opens its parent folder when that exists, then fills in the name when
    // saving or selects the file when opening and it exists.
    if (fs::is_directory(path.parent_path(), ec))
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    if (save)
        gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    else if (fs::exists(path, ec))
        gtk_file_chooser_select_filename(chooser, path.c_str());
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer multiple) {
    Json result;
    // Any other response, such as cancel or close, answers null; in single mode an accept with no
    // files also answers null.
    if (response == GTK_RESPONSE_ACCEPT) {
        Json paths = Json::array();
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* item = files; item; item = item->next)
            paths.push_back(static_cast<char*>(item->data));
        // The paths are copied into the Json before the list and its strings are freed.
        g_slist_free_full(files, g_free);
        if (multiple)
            result = std::move(paths);
        else if (!paths.empty())
            result = paths[0];
    }
    give_answer(dialog, std::move(result));
    // Released once this signal is done with it.
    g_idle_add(
        [](gpointer d) {
            // Drops the reference from gtk_file_chooser_native_new; finalization frees the
            // PendingAnswer, whose second answer is ignored.
            g_object_unref(d);
            return G_SOURCE_REMOVE;
        },
        dialog);
}

void start_file_dialog(PluginContext& context, const FileDialogRequest& request, Answer answer) {
    // Save takes precedence, and read_file_dialog never sets directory for save.
    const auto action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                        : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = request.title;
    if (title.empty())
        title = request.save ? "Save File" : request.directory ? "Select Folder" : "Open File";
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(title.c_str(), main_window(context), action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    auto* chooser = GTK_FILE_CHOOSER(native);
    // Multiple selection is turned off for save, and the flag also tells the response handler
    // whether to answer a list.
    const bool multiple = request.multiple && !request.save;
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Filters are added only when picking files.
    if (!request.directory) {
        for (const auto& filter : request.filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            for (const auto& pattern : filter.patterns)
                gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
            gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
        }
    }
    if (request.default_path) apply_default_path(chooser, *request.default_path, request.save);
    // An unanswered file dialog answers null, the same as a cancel.
    attach_answer(native, std::move(answer), Json());
    // The answer is attached before connecting and showing, so the response handler always finds
    // it.
    g_signal_connect(native, "response", G_CALLBACK(on_file_response), GINT_TO_POINTER(multiple));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void on_message_response(GtkDialog* dialog, gint response, gpointer) {
    // Only the OK button answers true; every other response, including a delete event, answers
    // false.
    give_answer(dialog, Json(response == GTK_RESPONSE_OK));
    // Destroying the dialog drops its data, so the destructor's false arrives after the answer and
    // is ignored.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void start_message(PluginContext& context, const MessageRequest& request, Answer answer) {
    GtkWidget* dialog = gtk_message_dialog_new(
        main_window(context),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        request.kind, GTK_BUTTONS_NONE, "%s", request.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    if (request.cancel_label)
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label->c_str(),
                              GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // If the parent is destroyed first, DESTROY_WITH_PARENT destroys the dialog and the page gets
    // false.
    attach_answer(dialog, std::move(answer), Json(false));
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

std::string extension_glob(std::string_view extension) {
    // Only ASCII letters get a bracket pair; other bytes are copied as they are, so "tar.gz"
    // becomes "*.[tT][aA][rR].[gG][zZ]". The u < 0x80 test keeps locale-dependent high bytes out
    // of isalpha's letters.
    if (extension == "*") return "*";
    std::string out = "*.";
    for (char c : extension) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u) && u < 0x80) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

FileDialogRequest read_file_dialog(ArgReader& args, bool save) {
    // An absent options argument reads as an empty object, so every option takes its default.
    const Json empty = Json::object();
    const Json* value = args.optional_value("options");
    if (value && !value->is_object()) args.fail("options", "expected an object");
    ArgReader options(args.command(), value ? *value : empty);
    FileDialogRequest out;
    out.save = save;
    // For save these are never read, so they stay false even when the page sends them.
    if (!save) {
        out.directory = options.optional_boolean("directory").value_or(false);
        out.multiple = options.optional_boolean("multiple").value_or(false);
    }
    out.title = options.optional_string("title").value_or("");
    out.default_path = options.optional_string("defaultPath");
    if (const Json* filters = options.optional_value("filters")) {
        if (!filters->is_array()) options.fail("filters", "expected a list of {name, extensions}");
        for (const Json& item : *filters) {
            if (!item.is_object()) options.fail("filters", "expected a list of {name, extensions}");
            ArgReader filter(args.command(), item);
            FileFilter out_filter{filter.string("name"), {}};
            for (std::string ext : filter.string_list("extensions")) {
                // A leading dot is dropped, so ".png" and "png" give the same glob.
                if (ext.starts_with('.')) ext.erase(0, 1);
                // Empty extensions and ones holding '/', '[' or ']' are refused because those
                // characters would change the glob built from them.
                if (ext.empty() || ext.find_first_of("/[]") != std::string::npos)
                    filter.fail("extensions", "expected extensions such as \"png\" or \"*\"");
                out_filter.patterns.push_back(extension_glob(ext));
            }
            out.filters.push_back(std::move(out_filter));
        }
    }
    return out;
}

MessageRequest read_message(ArgReader& args) {
    MessageRequest out;
    out.message = args.string("message");
    // The title falls back to the product name.
    out.title = args.optional_string("title").value_or(build::kProductName);
    const std::string kind = args.optional_string("kind").value_or("info");
    if (kind == "info")
        out.kind = GTK_MESSAGE_INFO;
    else if (kind == "warning")
        out.kind = GTK_MESSAGE_WARNING;
    else if (kind == "error")
        out.kind = GTK_MESSAGE_ERROR;
    else
        args.fail("kind", "expected \"info\", \"warning\" or \"error\"");
    auto ok = args.optional_string("okLabel");
    // Only the default "_OK" keeps its mnemonic; a page label is escaped by literal_label.
    out.ok_label = ok ? literal_label(*ok) : "_OK";
    if (auto cancel = args.optional_string("cancelLabel"))
        out.cancel_label = literal_label(*cancel);
    return out;
}

void register_dialog_plugin(shell::CommandRegistry& registry, PluginContext& context) {
    // One loop registers open and save, which differ only in the save flag captured by the parser.
    for (const bool save : {false, true}) {
        registry.add(save ? "plugin:dialog|save" : "plugin:dialog|open",
                     shell::CommandKind::Blocking,
                     [&context, save](ArgReader& args) -> shell::CommandWork {
                         // Options are parsed before any work is queued, so bad arguments fail
                         // before a dialog appears; the work copies the request and refers to
                         // context.
                         FileDialogRequest request = read_file_dialog(args, save);
                         return [&context, request]() -> shell::CommandResult {
                             return ask_on_main([&context, request](Answer answer) {
                                 start_file_dialog(context, request, std::move(answer));
                             });
                         };
                     });
    }
    registry.add("plugin:dialog|message", shell::CommandKind::Blocking,
                 [&context](ArgReader& args) -> shell::CommandWork {
                     // Same pattern as the file dialogs: parse first, then block on the main
                     // thread's answer.
                     MessageRequest request = read_message(args);
                     return [&context, request]() -> shell::CommandResult {
                         return ask_on_main([&context, request](Answer answer) {
                             start_message(context, request, std::move(answer));
                         });
                     };
                 });
}

}  // namespace tarsel::plugins
