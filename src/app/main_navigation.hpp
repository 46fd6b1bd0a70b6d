#pragma once
// Where the main window may go. It shows the application page and nothing else: it never
// downloads, and an address of elsewhere goes to the user's browser instead. Framed pages
// (previews in the browser pane) still move about inside their own frames.
#include <functional>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace tarsel::app {

enum class MainResponse {
    Show,         // let the document load where it was asked for
    Refuse,       // load nothing (a download, or a top-level address that is not a web link)
    OpenOutside,  // load nothing here; hand the address to the user's browser
};

// What becomes of a response about to load in the main window: `main_frame` when it would
// replace the top document, `showable` when the view can show it (otherwise it would be a
// download), `app_page` when its address is the application page's own.
MainResponse main_window_response(std::string_view uri, bool main_frame, bool showable,
                                  bool app_page);

// Applies the rules above to the main window's view. `is_app_page` tells the application
// page's addresses.
void guard_main_window(WebKitWebView* view, std::function<bool(std::string_view)> is_app_page);

// Empty when the development page may be trusted with the bridge: an http:// or https://
// address on this machine (localhost, 127.0.0.0/8 or [::1], any port); otherwise why not.
std::string dev_url_problem(std::string_view url);

}  // namespace tarsel::app
