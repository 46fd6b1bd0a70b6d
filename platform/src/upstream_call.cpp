/*
 * Runs one outbound HTTP request through libcurl's multi interface on the caller's thread. The
 * constructor configures the easy handle and then drives the transfer until the final reply's
 * headers are in. next and rest then drive it further, each until the body buffer that on_body
 * fills satisfies them or the transfer ends. on_header records the content type, the status and
 * the end of the headers. pump_until is the only place that advances the transfer. It sets
 * finished_, failure_ and, when no reply came, a status of 0, and the accessors read those fields.
 */
#include "upstream_call.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>

namespace tarsel::platform {
namespace {

void init_curl_once() {
    static std::once_flag once;
    // curl_global_init is not thread-safe, so call_once makes sure it runs only once, however many
    // calls start at the same time on different threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // Compares byte by byte after lowering case, so "Content-Type:" matches
               // "content-type:".
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

UpstreamCall::UpstreamCall(const UpstreamRequest& request) {
    init_curl_once();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    // Throwing here leaves the call with no transfer. Every later step assumes both handles exist.
    if (!easy_ || !multi_) throw std::runtime_error("libcurl could not start a transfer");
    curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    // Any other URL scheme is refused by libcurl.
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    // NOSIGNAL keeps libcurl from using signals for timeouts, which matters when calls run on
    // several threads.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, 10'000L);
    // Together with the next line, the transfer is aborted when it averages under 1 byte per
    // second for idle_limit seconds. With the default, that is 300 seconds of silence.
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.idle_limit.count()));
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &UpstreamCall::on_body);
    // Both callbacks receive this object's address, which is why UpstreamCall cannot be copied.
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &UpstreamCall::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    // The streamed reply goes out as it comes in; no compressed encodings to undo.
    curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    for (const auto& header : request.headers) headers_ = curl_slist_append(headers_, header.c_str());
    // An empty "Expect:" header stops libcurl from sending "Expect: 100-continue" and waiting
    // before it uploads a body.
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    if (!request.form.empty()) {
        mime_ = curl_mime_init(easy_);
        for (const auto& field : request.form) {
            auto* part = curl_mime_addpart(mime_);
            curl_mime_name(part, field.name.c_str());
            curl_mime_data(part, field.data.data(), field.data.size());
            if (!field.filename.empty()) curl_mime_filename(part, field.filename.c_str());
            if (!field.content_type.empty()) curl_mime_type(part, field.content_type.c_str());
        }
        curl_easy_setopt(easy_, CURLOPT_MIMEPOST, mime_);
    } else {
        // The body is copied into the object because CURLOPT_POSTFIELDS keeps only the pointer,
        // which must stay valid for the whole transfer. An empty body is still sent as a POST.
        request_body_ = request.body;
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_body_.data());
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body_.size()));
    }
    curl_multi_add_handle(multi_, easy_);
    // Returns when the final headers have arrived or the transfer has ended. In the second case
    // status_ may be 0 and failure_ explains why.
    pump_until([this] { return headers_done_; });
}

UpstreamCall::~UpstreamCall() {
    // The easy handle is taken out of the multi handle before either is cleaned up. The mime parts
    // and header list are freed last, once no transfer can use them.
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    curl_mime_free(mime_);
    curl_slist_free_all(headers_);
}

template <typename Ready>
void UpstreamCall::pump_until(Ready ready) {
    while (!ready() && !finished_) {
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            failure_ = "the transfer could not be driven";
            finished_ = true;
            break;
        }
        int queued = 0;
        // Only a CURLMSG_DONE message matters. It marks the end, and a non-OK result is recorded
        // with libcurl's detailed error buffer in preference to the generic error text.
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            finished_ = true;
            if (message->data.result != CURLE_OK) {
                failure_ = error_text_[0] ? error_text_ : curl_easy_strerror(message->data.result);
            }
        }
        if (ready() || finished_) break;
        // Waits up to 1000 ms for socket activity before driving the transfer again.
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    // A transfer that ended before any final headers, for example because the connection was
    // refused, reports status 0.
    if (finished_ && !headers_done_) status_ = 0;
}

std::size_t UpstreamCall::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    static_cast<UpstreamCall*>(self)->buffer_.append(data, size * count);
    // Returning the full byte count tells libcurl that everything was taken. Bytes pile up in
    // buffer_ until next or rest moves them out.
    return size * count;
}

std::size_t UpstreamCall::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& call = *static_cast<UpstreamCall*>(self);
    const std::string_view line(data, size * count);
    if (starts_with_nocase(line, "content-type:")) {
        // "content-type:" is 13 characters long. For "Content-Type: text/event-stream\r\n" the
        // trimming that follows leaves "text/event-stream".
        std::string_view value = line.substr(13);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
        call.content_type_ = std::string(value);
    } else if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(call.easy_, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200) {  // a 1xx interim reply is followed by the real one
            call.status_ = static_cast<int>(code);
            call.headers_done_ = true;
        } else {
            // A 1xx block's content type is dropped, so only the final reply's header is kept.
            call.content_type_.clear();
        }
    }
    return size * count;
}

bool UpstreamCall::next(std::string& out) {
    // Returns false only when nothing arrived and the transfer has ended, whether normally or not.
    // Callers tell the two apart with failure().
    pump_until([this] { return !buffer_.empty(); });
    out.clear();
    out.swap(buffer_);
    return !out.empty();
}

std::string UpstreamCall::rest(std::size_t cap) {
    // Stops driving the transfer once cap bytes are buffered. For example, with cap 1000 and 1500
    // bytes buffered, it returns 1000 and discards the other 500.
    pump_until([this, cap] { return buffer_.size() >= cap; });
    std::string out;
    out.swap(buffer_);
    if (out.size() > cap) out.resize(cap);
    return out;
}

}  // namespace tarsel::platform
