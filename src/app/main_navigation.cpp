/*
 * Keeps the main window's view on the application page. A heap Guard holding the `is_app_page`
 * test is bound to the view's "decide-policy" signal. New-window requests are always ignored, and
 * web links among them go to the browser. Responses are classified by main_window_response and
 * then loaded, refused or handed out. dev_url_problem parses a development address with GUri and
 * accepts only http or https to a loopback host without user info.
 */
#include "app/main_navigation.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "plugins/opener_plugin.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/ipc_bridge.hpp"

namespace tarsel::app {
namespace {

// One Guard per guarded view. It is owned by the signal connection and deleted by that
// connection's destroy notify.
struct Guard {
    std::function<bool(std::string_view)> is_app_page;
};

// Only the origin: a full address may carry a token the log should not keep.
std::string shown_origin(std::string_view uri) {
    std::string origin = shell::origin_of(uri);
    if (!origin.empty()) return origin;
    // If origin_of gives nothing, only the scheme and its colon are kept: "mailto:a" gives
    // "mailto:", and text without a colon gives "".
    const auto colon = uri.find(':');
    return std::string(uri.substr(0, colon == std::string_view::npos ? 0 : colon + 1));
}

void open_outside(std::string_view uri) {
    std::fprintf(stderr,
                 "[ipc] the main window stays on the application page; %s opens in the browser\n",
                 shown_origin(uri).c_str());
    plugins::open_in_browser(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    const Guard& guard = *static_cast<const Guard*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // No windows of its own (pop-outs go through a plugin); a link meant for a new
        // window goes to the browser.
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Ignored in every case, even when the URI is null or not a web link.
        webkit_policy_decision_ignore(decision);
        if (uri && plugins::web_url(uri)) open_outside(uri);
        return TRUE;
    }
    // Plain navigation actions are not decided here. Returning FALSE leaves them to WebKit's
    // default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    // Decided on the response, the first point where the frame is known and where a
    // redirect has reached its end.
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* raw = webkit_uri_response_get_uri(
        webkit_response_policy_decision_get_response(response_decision));
    // A null URI becomes "", which is what is_app_page and the log see.
    const std::string uri = raw ? raw : "";
    const bool main_frame =
        webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
    const bool showable = webkit_response_policy_decision_is_mime_type_supported(response_decision);
    switch (main_window_response(uri, main_frame, showable, guard.is_app_page(uri))) {
        case MainResponse::Show:
            // FALSE lets WebKit's default apply, which loads the response.
            return FALSE;
        case MainResponse::Refuse:
            std::fprintf(stderr, "[ipc] the main window refused %s from %s\n",
                         showable ? "to leave the application page" : "a download",
                         shown_origin(uri).c_str());
            break;
        case MainResponse::OpenOutside:
            open_outside(uri);
            break;
    }
    // Refuse and OpenOutside both end here, so nothing loads in the view.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

bool is_loopback_host(const std::string& host) {
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "localhost") return true;
    // Literal addresses only, as the system would read them: 127.0.0.0/8 and ::1.
    auto address =
        shell::GObjectPtr<GInetAddress>::adopt(g_inet_address_new_from_string(lower.c_str()));
    return address && g_inet_address_get_is_loopback(address.get());
}

}  // namespace

MainResponse main_window_response(std::string_view uri, bool main_frame, bool showable,
                                  bool app_page) {
    // Checked first, so a download is refused even from the application page or a frame.
    if (!showable) return MainResponse::Refuse;
    // Frames may show any page. The top document may show only the application page.
    if (!main_frame || app_page) return MainResponse::Show;
    return plugins::web_url(uri) ? MainResponse::OpenOutside : MainResponse::Refuse;
}

void guard_main_window(WebKitWebView* view, std::function<bool(std::string_view)> is_app_page) {
    // Freed by the destroy notify when the handler is disconnected. The pointer passed as user
    // data stays valid until then.
    auto* guard = new Guard{std::move(is_app_page)};
    g_signal_connect_data(
        view, "decide-policy", G_CALLBACK(on_decide_policy), guard,
        [](gpointer data, GClosure*) { delete static_cast<Guard*>(data); }, GConnectFlags(0));
}

std::string dev_url_problem(std::string_view url) {
    const std::string text(url);
    shell::GErrorHolder error;
    // A relative or malformed address fails to parse and gets the first answer.
    GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, error.out());
    if (!parsed) return "it is not an address";
    std::string scheme = g_uri_get_scheme(parsed);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const char* host = g_uri_get_host(parsed);
    const bool user = g_uri_get_userinfo(parsed) != nullptr;
    const bool loopback = host && is_loopback_host(host);
    // Freed only after every value needed from it has been copied or tested.
    g_uri_unref(parsed);
    if (scheme != "http" && scheme != "https") return "only http:// and https:// pages may be used";
    if (user || !loopback)
        return "only a page on this machine (localhost, 127.0.0.0/8 or [::1]) may be trusted";
    return {};
}

}  // namespace tarsel::app
