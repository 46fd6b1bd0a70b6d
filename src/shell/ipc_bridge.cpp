#include "shell/ipc_bridge.hpp"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "shell/base64.hpp"
#include "shell/bridge_script.hpp"
#include "shell/glib_ptr.hpp"

namespace tarsel::shell {
namespace {

constexpr const char* kHandlerName = "tarsel";

std::string random_token() {
    // 128 bits from the system's CSPRNG (GLib's is not meant for secrets).
    unsigned char bytes[16];
    FILE* urandom = std::fopen("/dev/urandom", "rbe");
    if (!urandom || std::fread(bytes, 1, sizeof bytes, urandom) != sizeof bytes) {
        std::fprintf(stderr, "[ipc] cannot read /dev/urandom\n");
        std::abort();
    }
    std::fclose(urandom);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool same_secret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string string_property(JSCValue* object, const char* name) {
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return {};
    GCharPtr text(jsc_value_to_string(value.get()));
    return text ? text.get() : "";
}

// Decodes the message's byte buffers (base64 text, one per Uint8Array argument).
bool read_buffers(JSCValue* object, std::vector<ByteVector>& out) {
    auto list = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, "b"));
    if (!list || jsc_value_is_undefined(list.get())) return true;
    if (!jsc_value_is_array(list.get())) return false;
    auto length = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(list.get(), "length"));
    const auto count = jsc_value_to_int32(length.get());
    if (count < 0 || count > 64) return false;
    for (int i = 0; i < count; ++i) {
        auto item = GObjectPtr<JSCValue>::adopt(
            jsc_value_object_get_property_at_index(list.get(), static_cast<guint>(i)));
        if (!item || !jsc_value_is_string(item.get())) return false;
        GCharPtr text(jsc_value_to_string(item.get()));
        if (!text) return false;
        out.push_back(decode_base64(text.get()));
    }
    return true;
}

// A reply kept until the command's work is done; the reply must be sent on the main thread.
// A reply kept until the command's work is done. WebKit's objects may only be touched on
// the main thread, releasing them included, wherever the last reference goes.
struct PendingReply {
    PendingReply(JSCContext* ctx, WebKitScriptMessageReply* r)
        : context(static_cast<JSCContext*>(g_object_ref(ctx))),
          reply(webkit_script_message_reply_ref(r)) {}
    ~PendingReply() {
        auto release = [ctx = context, r = reply] {
            webkit_script_message_reply_unref(r);
            g_object_unref(ctx);
        };
        if (g_main_context_is_owner(g_main_context_default()))
            release();
        else
            post_to_main(release);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    JSCContext* context;
    WebKitScriptMessageReply* reply;
};

// A reply as the text that goes back to the page. Made on the thread that finished the
// work: every reply passes through the main thread, which must not spend its time turning
// large byte replies into base64 while other replies wait.
struct ReplyText {
    bool error = false;
    std::string text;
    bool bulk = false;  // large bytes
};

// Byte replies at least this large yield to other calls and to input on the main thread.
constexpr std::size_t kBulkReplyBytes = 64 * 1024;

ReplyText reply_text(CallOutcome outcome) {
    if (auto* error = std::get_if<CallError>(&outcome))
        return {true, std::move(error->message), false};
    auto& result = std::get<CommandResult>(outcome);
    if (auto* bytes = std::get_if<Bytes>(&result))
        return {false, "\x01" + encode_base64(bytes->data), bytes->data.size() >= kBulkReplyBytes};
    return {false, std::get<Json>(result).dump(-1, ' ', false, Json::error_handler_t::replace),
            false};
}

void send_reply(PendingReply& pending, const ReplyText& reply) {
    if (reply.error) {
        webkit_script_message_reply_return_error_message(pending.reply, reply.text.c_str());
        return;
    }
    auto value =
        GObjectPtr<JSCValue>::adopt(jsc_value_new_string(pending.context, reply.text.c_str()));
    webkit_script_message_reply_return_value(pending.reply, value.get());
}

}  // namespace

std::string origin_of(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
    auto host_end = url.find_first_of("/?#", scheme_end + 3);
    std::string origin(url.substr(0, host_end));
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (origin.find('@') != std::string::npos) return {};  // credentials: never ours
    return origin;
}

IpcBridge::IpcBridge(CommandDispatcher& dispatcher, std::vector<std::string> trusted_origins)
    : dispatcher_(dispatcher),
      trusted_origins_(std::move(trusted_origins)),
      token_(random_token()) {}

bool IpcBridge::is_trusted_url(std::string_view url) const {
    const std::string origin = origin_of(url);
    return !origin.empty() && std::find(trusted_origins_.begin(), trusted_origins_.end(), origin) !=
                                  trusted_origins_.end();
}

void IpcBridge::install_script() {
    webkit_user_content_manager_remove_all_scripts(manager_);
    const std::string script = bridge_script(kHandlerName, token_);
    auto user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager_, user_script);
    webkit_user_script_unref(user_script);
}

bool IpcBridge::main_frame_committed(std::string_view url) {
    if (is_trusted_url(url)) return true;
    token_ = random_token();
    install_script();
    return false;
}

void IpcBridge::attach(WebKitWebView* view, WebKitUserContentManager* manager) {
    view_ = view;
    manager_ = manager;
    install_script();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                           nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::tarsel",
                     G_CALLBACK(&IpcBridge::on_message), this);
}

int IpcBridge::on_message(WebKitUserContentManager*, void* raw_value, void* raw_reply,
                          void* raw_self) {
    auto* self = static_cast<IpcBridge*>(raw_self);
    auto* value = static_cast<JSCValue*>(raw_value);
    auto* reply = static_cast<WebKitScriptMessageReply*>(raw_reply);

    const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
    const bool object = jsc_value_is_object(value);
    if (!object || !uri || !self->is_trusted_url(uri) ||
        !same_secret(string_property(value, "t"), self->token_)) {
        // Framed pages and foreign documents can see the handler but not the secret.
        std::fprintf(stderr,
                     "[ipc] refused a message that did not come from the application page\n");
        webkit_script_message_reply_return_error_message(
            reply, "This page is not allowed to call TarselSpace commands.");
        return TRUE;
    }

    std::string command = string_property(value, "c");
    std::string args = string_property(value, "a");
    std::vector<ByteVector> buffers;
    if (!read_buffers(value, buffers)) {
        webkit_script_message_reply_return_error_message(
            reply, ("invalid args for command `" + command + "`: unreadable byte buffers").c_str());
        return TRUE;
    }

    auto pending = std::make_shared<PendingReply>(jsc_value_get_context(value), reply);
    // The only reference travels with the outcome to the main thread.
    self->dispatcher_.dispatch(
        command, args, std::move(buffers),
        [pending = std::move(pending)](CallOutcome outcome) mutable {
            ReplyText text = reply_text(std::move(outcome));
            const int priority = text.bulk ? kMainBulkPriority : kMainPriority;
            post_to_main([pending = std::move(pending),
                          text = std::move(text)] { send_reply(*pending, text); },
                         priority);
        });
    return TRUE;
}

}  // namespace tarsel::shell
