/*
 * Serves the embedded page files to WebKit on the application scheme. register_asset_protocol puts
 * the table and policy in a heap state owned by the context and registers handle_request for the
 * scheme. handle_request maps each request path to a table entry with find_asset, inflates it with
 * decompress_asset and answers through finish_with_status. A lookup or decompression failure
 * becomes a plain-text 404. Every response, found or not, carries the same policy, origin, nosniff
 * and no-cache headers.
 */
#include "shell/asset_protocol.hpp"

#include <brotli/decode.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>

#include "shell/glib_ptr.hpp"

namespace tarsel::shell {

const Asset* find_asset(std::span<const Asset> table, std::string_view request_path) {
    // An empty path and "/" both fall back to the start page. Every other path must match an entry
    // byte for byte, found by a linear scan over the table.
    if (request_path.empty() || request_path == "/") request_path = "/index.html";
    for (const Asset& asset : table)
        if (asset.path == request_path) return &asset;
    return nullptr;
}

std::optional<std::vector<std::uint8_t>> decompress_asset(const Asset& asset) {
    // The buffer is sized from the recorded raw_size, and any result but success is rejected,
    // including output that would not fit. A shorter output is caught by the size check, so a
    // 10-byte entry that inflates to 9 bytes yields nullopt.
    std::vector<std::uint8_t> out(asset.raw_size);
    std::size_t out_size = out.size();
    if (BrotliDecoderDecompress(asset.size, asset.data, &out_size, out.data()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        out_size != asset.raw_size)
        return std::nullopt;
    return out;
}

namespace {

// Per-context data handed to handle_request as user data. It is deleted by the destroy callback
// passed at registration.
struct ProtocolState {
    std::span<const Asset> table;
    std::string policy;
};

void finish_with_status(WebKitURISchemeRequest* request, const ProtocolState& state, int status,
                        const char* reason, std::string_view type, std::vector<std::uint8_t> body) {
    auto* bytes = new std::vector<std::uint8_t>(std::move(body));  // freed with the GBytes
    // GBytes points straight at the vector's storage, and the memory stream takes its own
    // reference to the bytes. Dropping the local reference below therefore keeps the body alive
    // until the stream is finished with it.
    GBytes* gbytes = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(),
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(gbytes));
    // The length is read before the local reference to the bytes is dropped.
    gint64 length = static_cast<gint64>(g_bytes_get_size(gbytes));
    g_bytes_unref(gbytes);

    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), status, reason);
    std::string content_type(type);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The header list replaces the response's own, so it carries the type too.
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", state.policy.c_str());
    // Module scripts are fetched in CORS mode even from their own origin.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void handle_request(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto& state = *static_cast<const ProtocolState*>(user_data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A missing path is treated as empty, which find_asset maps to the start page.
    const Asset* asset = find_asset(state.table, path ? path : "");
    if (asset) {
        if (auto body = decompress_asset(*asset)) {
            finish_with_status(request, state, 200, "OK", asset->content_type, std::move(*body));
            return;
        }
        // A damaged entry is logged and then answered like a missing one, with the 404 below.
        std::fprintf(stderr, "[assets] damaged embedded file %.*s\n",
                     static_cast<int>(asset->path.size()), asset->path.data());
    }
    static constexpr std::string_view kNotFound = "Not Found";
    finish_with_status(request, state, 404, "Not Found", "text/plain",
                       std::vector<std::uint8_t>(kNotFound.begin(), kNotFound.end()));
}

}  // namespace

void register_asset_protocol(WebKitWebContext* context, std::span<const Asset> table,
                             std::string content_policy) {
    auto* state = new ProtocolState{table, std::move(content_policy)};  // lives with the context
    // handle_request receives this state as its user data for every request on the scheme.
    webkit_web_context_register_uri_scheme(
        context, kAppScheme, handle_request, state,
        [](gpointer p) { delete static_cast<ProtocolState*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure and CORS-enabled so modules, fetch, storage and the clipboard work; local and
    // display-isolated so that no web page can load or frame the application's own pages.
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_local(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, kAppScheme);
}

}  // namespace tarsel::shell
