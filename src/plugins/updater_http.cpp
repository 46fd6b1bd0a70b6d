/*
 * Runs the updater's two transfers on libcurl easy handles. new_request applies the shared
 * settings: only http and https, redirects included and capped at 10, a 30 s connect timeout, and
 * an error buffer. http_get collects the reply body in memory, capped at 1 MiB, with an overall
 * timeout. http_download streams the body into a file through write_piece, which reports the start
 * and the size of each piece. Failures become std::runtime_error, using curl's buffered text when
 * the buffer was filled.
 */
#include "plugins/updater_http.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tarsel::plugins {
namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::unique_ptr<CURL, CurlDeleter> new_request(const std::string& url, char* error) {
    // The local static runs the global init exactly once. A failure is remembered, so every later
    // request throws.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, CurlDeleter> curl(ready ? curl_easy_init() : nullptr);
    if (!curl) throw std::runtime_error("cannot start an HTTP request");
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals for timeouts, which matters when requests run on several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
    // The buffer belongs to the caller, who keeps it on the stack for as long as the handle is
    // used.
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "tarsel-updater");
    return curl;
}

void perform(CURL* curl, const char* error) {
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) throw std::runtime_error(*error ? error : curl_easy_strerror(code));
}

size_t append_text(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    // Returning less than the size offered makes curl abort with a write error. The cap is 1 <<
    // 20, which is 1,048,576 bytes.
    if (body->size() + size * count > (1u << 20)) return 0;  // an update reply is small
    body->append(data, size * count);
    return size * count;
}

// Shared with write_piece by pointer. `started` makes the start event fire only once.
struct Transfer {
    CURL* curl = nullptr;
    std::FILE* file = nullptr;
    const DownloadEvents* events = nullptr;
    bool started = false;
};

size_t write_piece(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // A body that does not come with status 200 is refused, which aborts the transfer before
    // anything from it is written.
    if (status != 200) return 0;
    if (!t->started) {
        t->started = true;
        curl_off_t length = -1;
        // Curl gives -1 when the server sent no length, which is reported as an unknown total.
        curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (t->events->started)
            t->events->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    }
    // fwrite counts items, so multiplying by `size` gives bytes. A short write returns fewer
    // bytes, which aborts the transfer, and it is not reported as progress.
    const size_t written = std::fwrite(data, size, count, t->file) * size;
    if (written == size * count && t->events->progress) t->events->progress(written);
    return written;
}

}  // namespace

HttpReply http_get(const std::string& url, long timeout_seconds) {
    char error[CURL_ERROR_SIZE] = "";
    auto curl = new_request(url, error);
    HttpReply reply;
    // Only this call has an overall timeout; downloads are bounded by the low-speed rule instead.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeout_seconds);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_text);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
    perform(curl.get(), error);
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

void http_download(const std::string& url, const std::filesystem::path& file,
                   const DownloadEvents& events) {
    char error[CURL_ERROR_SIZE] = "";
    auto curl = new_request(url, error);
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
    if (!out) throw std::runtime_error("cannot write the download to " + file.string());
    Transfer t{curl.get(), out.get(), &events};
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_piece);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
    // A stalled transfer ends instead of hanging the update for ever.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    const CURLcode code = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // The status is checked before the curl code, so a body refused for its status reports that
    // status rather than a write error.
    if (status != 200)
        throw std::runtime_error("the download answered with HTTP status " +
                                 std::to_string(status));
    if (code != CURLE_OK) throw std::runtime_error(*error ? error : curl_easy_strerror(code));
    // Flushing while the file is still open makes buffered write errors show up before it is
    // closed.
    if (std::fflush(out.get()) != 0 || std::ferror(out.get()))
        throw std::runtime_error("cannot write the download");
}

}  // namespace tarsel::plugins
