#pragma once
// The WebKit half of the bridge: receives script messages of the application's page,
// refuses anything not from the top frame of a trusted page, and replies.
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_dispatcher.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tarsel::shell {

// "scheme://host[:port]" of a URL, lower-cased; empty when it has none.
std::string origin_of(std::string_view url);

class IpcBridge {
public:
    IpcBridge(CommandDispatcher& dispatcher, std::vector<std::string> trusted_origins);
    IpcBridge(const IpcBridge&) = delete;
    IpcBridge& operator=(const IpcBridge&) = delete;

    // Installs the page-side script and the message handler on the content manager of
    // `view`. Only the main window's view is ever attached.
    void attach(WebKitWebView* view, WebKitUserContentManager* manager);

    bool is_trusted_url(std::string_view url) const;

    // Called when the main frame commits a new document. A document from anywhere else
    // has seen the current secret (scripts are injected before its own run), so the
    // secret is replaced; returns whether the document is trusted.
    bool main_frame_committed(std::string_view url);

private:
    void install_script();

    static int on_message(WebKitUserContentManager*, void* value, void* reply, void* self);

    CommandDispatcher& dispatcher_;
    std::vector<std::string> trusted_origins_;
    std::string token_;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* manager_ = nullptr;
};

}  // namespace tarsel::shell
