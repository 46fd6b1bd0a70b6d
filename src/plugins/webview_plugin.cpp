/*
 * Registers the "plugin:webview|…" commands, which open extra windows on http(s) pages and answer
 * queries about a window's view. create_webview_window checks the label and options while its
 * arguments are read. Its returned work then checks that the label is free, opens the window
 * through context.open_content_window, attaches on_decide_policy to the view and loads the URL.
 * on_decide_policy keeps a view's navigations on what webview_may_navigate accepts, loads
 * new-window targets in the same view and refuses responses the view cannot display. The query
 * commands go through add_query, which defaults the label to "main" and throws when no window has
 * that label.
 */
#include "plugins/webview_plugin.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "plugins/opener_plugin.hpp"

namespace tarsel::plugins {
namespace {

using shell::ArgReader;
using shell::CommandError;
using shell::Json;
using shell::WebWindow;

// Used in two ways: as the default label for the queries, and as the one label
// webview_label_problem refuses for new windows.
constexpr const char* kMainLabel = "main";

std::string lower_scheme(std::string_view uri) {
    const auto colon = uri.find(':');
    std::string scheme(uri.substr(0, colon == std::string_view::npos ? 0 : colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

// Returning TRUE marks the decision as handled here. Returning FALSE leaves it to WebKit's default
// handling, which lets the load go on.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // Whatever the view cannot show would be a download to disk: refused.
        if (!webkit_response_policy_decision_is_mime_type_supported(
                WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    // The navigation-action and new-window types both carry a navigation decision, so this cast
    // holds for every type that gets past the response branch.
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // A request without a URI counts as not allowed.
    const bool allowed = uri && webview_may_navigate(uri);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // No second window: an http(s) target replaces the page in this one.
        webkit_policy_decision_ignore(decision);
        // An allowed about: target is not loaded either, so a new-window request for about:blank
        // leaves the current page in place instead of emptying it.
        if (allowed && !g_str_has_prefix(uri, "about:"))
            webkit_web_view_load_request(view, request);
        return TRUE;
    }
    if (!allowed) {
        std::fprintf(stderr, "[webview] refused a navigation to a %s: link\n",
                     lower_scheme(uri ? uri : "").c_str());
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// Holds the checked arguments of create_webview_window. It is filled while the arguments are read
// and copied into the work lambda.
struct NewWindow {
    std::string label;
    std::string url;
    std::string title;
    int width;
    int height;
};

// All argument checks happen here, before the work runs. A bad label or option throws straight
// away, and the work only sees a complete NewWindow.
NewWindow read_new_window(ArgReader& args) {
    NewWindow out;
    out.label = args.string("label");
    if (auto problem = webview_label_problem(out.label); !problem.empty())
        args.fail("label", problem);
    const Json& value = args.value("options");
    if (!value.is_object()) args.fail("options", "expected an object with a url");
    // A second reader over the "options" object, under the same command name, so its errors name
    // the inner key, such as `url`.
    ArgReader options(args.command(), value);
    const std::string url = options.string("url");
    // The stored URL is the value web_url returns, not the raw text. An empty result refuses the
    // call with refused_url_message.
    auto web = web_url(url);
    if (!web)
        throw CommandError(refused_url_message(args.command(), url, "http:// and https:// links"));
    out.url = *web;
    // Without a title, the window shows its URL.
    out.title = options.optional_string("title").value_or(out.url);
    // Width and height must lie in 100..16384 when given, a range that fits in int. Absent values
    // give 1024×768, and a width of 50 throws an ArgError.
    out.width = static_cast<int>(options.optional_integer("width", 100, 16384).value_or(1024));
    out.height = static_cast<int>(options.optional_integer("height", 100, 16384).value_or(768));
    return out;
}

// Looks the label up when the work runs. A window closed after the arguments were read gives
// "webview not found: <label>".
WebWindow& live_window(PluginContext& context, const std::string& label) {
    WebWindow* window = context.windows.find(label);
    if (!window) throw CommandError("webview not found: " + label);
    return *window;
}

using WebviewQuery = std::function<Json(WebWindow&)>;

// Registers a read-only query that acts on one window. The label is read with the arguments, but
// the window is found only when the work runs. `context` is captured by reference, so it must
// outlive the registry's commands.
void add_query(shell::CommandRegistry& registry, PluginContext& context, const char* name,
               WebviewQuery query) {
    registry.add(std::string("plugin:webview|") + name, shell::CommandKind::Main,
                 [&context, query](ArgReader& args) -> shell::CommandWork {
                     std::string label = args.optional_string("label").value_or(kMainLabel);
                     return [&context, query, label]() -> shell::CommandResult {
                         return query(live_window(context, label));
                     };
                 });
}

}  // namespace

// The length is checked first, so an over-long label with spaces reports its length. For example,
// "" fails on length, "my win" fails on characters, "main" is reserved and "docs_2" is fine.
std::string webview_label_problem(std::string_view label) {
    if (label.empty() || label.size() > 64) return "expected 1 to 64 characters";
    const bool token = std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    if (!token) return "only letters, digits, '_' and '-' may be used";
    if (label == kMainLabel) return "\"main\" is the application window";
    return {};
}

bool webview_may_navigate(std::string_view uri) {
    if (uri == "about:blank" || uri == "about:srcdoc") return true;
    const std::string scheme = lower_scheme(uri);
    return scheme == "http" || scheme == "https";
}

void register_webview_plugin(shell::CommandRegistry& registry, PluginContext& context) {
    registry.add("plugin:webview|create_webview_window", shell::CommandKind::Main,
                 [&context](ArgReader& args) -> shell::CommandWork {
                     NewWindow request = read_new_window(args);
                     return [&context, request]() -> shell::CommandResult {
                         // Label uniqueness is checked when the work runs, so two queued creates
                         // with one label end with the second one throwing.
                         if (context.windows.find(request.label))
                             throw CommandError("a window labelled " + Json(request.label).dump() +
                                                " is already open");
                         // A missing opener and a null window from the opener both give the same
                         // message.
                         if (!context.open_content_window)
                             throw CommandError(
                                 "windows cannot be opened before the application has started");
                         shell::WindowOptions options;
                         options.label = request.label;
                         options.title = request.title;
                         options.width = request.width;
                         options.height = request.height;
                         WebWindow* window = context.open_content_window(options);
                         if (!window)
                             throw CommandError(
                                 "windows cannot be opened before the application has started");
                         // The handler is connected before the load starts, so the first page's
                         // policy decisions also go through it.
                         g_signal_connect(window->view(), "decide-policy",
                                          G_CALLBACK(on_decide_policy), nullptr);
                         webkit_web_view_load_uri(window->view(), request.url.c_str());
                         return Json();
                     };
                 });
    // Returns, as a JSON array, the labels from context.windows.labels().
    registry.add("plugin:webview|get_all_webviews", shell::CommandKind::Main,
                 [&context](ArgReader&) -> shell::CommandWork {
                     return [&context]() -> shell::CommandResult {
                         return Json(context.windows.labels());
                     };
                 });
    // The allocation is in GTK's logical pixels, and multiplying by the scale gives device pixels.
    // For example, an 800×600 view at scale 2 reports 1600×1200.
    add_query(registry, context, "webview_size", [](WebWindow& w) {
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(w.view()), &a);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.view()));
        return Json{{"width", a.width * scale}, {"height", a.height * scale}};
    });
    // Where the view sits inside its window.
    add_query(registry, context, "webview_position", [](WebWindow& w) {
        // The view's origin is translated into window coordinates. If the translation fails, x and
        // y keep their initial 0.
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(GTK_WIDGET(w.view()), GTK_WIDGET(w.window()), 0, 0, &x,
                                         &y);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.view()));
        return Json{{"x", x * scale}, {"y", y * scale}};
    });
    // The inspector exists only in builds whose views enable developer extras.
    add_query(registry, context, "internal_toggle_devtools", [](WebWindow& w) {
        // Returns null both when developer extras are off and after a toggle. An inspector that
        // has its own web view is taken to be open, so the call closes it.
        if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(w.view())))
            return Json();
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.view());
        if (webkit_web_inspector_get_web_view(inspector))
            webkit_web_inspector_close(inspector);
        else
            webkit_web_inspector_show(inspector);
        return Json();
    });
}

}  // namespace tarsel::plugins
