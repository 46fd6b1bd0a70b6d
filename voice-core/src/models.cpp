/*
 * Resolves and lists model files under the application data folder and downloads a model over HTTP
 * with libcurl. download_model takes a per-destination lock, then runs one transfer whose header,
 * body and progress callbacks share a Transfer record. The header callback keeps the last status
 * line, the body callback writes only while the response code is 2xx and opens the partial file on
 * its first chunk, and the progress callback throttles reports. Afterwards the outcome is
 * classified in a fixed order, and the partial file is flushed, closed and renamed to the final
 * name.
 */
#include "models.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/paths.hpp"
#include "shell/command_error.hpp"
#include "shell/utf8.hpp"

namespace tarsel::voice {
namespace {

namespace fs = std::filesystem;
using shell::CommandError;

// The minimum gap between progress reports, except for a report whose count has reached the total.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FileDeleter {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// One lock per destination while a download to it runs.
std::mutex& destination_lock(const fs::path& destination) {
    // The table has its own lock. Entries are made on first request and never removed, so the
    // returned reference stays usable after the table lock is released.
    static std::mutex table_lock;
    static std::map<fs::path, std::unique_ptr<std::mutex>> locks;
    std::lock_guard lock(table_lock);
    auto& slot = locks[destination];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

// Phrases for common error codes, used when the status line carries none; any other code gives an
// empty string.
const char* reason_phrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 408: return "Request Timeout";
        case 410: return "Gone";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

struct Transfer {
    fs::path partial;
    std::unique_ptr<std::FILE, FileDeleter> file;
    std::string status_line;  // the last "HTTP/x yyy reason" seen (redirects come first)
    long status = 0;
    // Set when opening or writing the partial file fails. It is checked before curl's own result,
    // because aborting a write makes curl report only a generic write error.
    std::string write_error;
    ProgressFn progress;
    // Starts at the clock's epoch, so the first nonzero progress always passes the interval check.
    std::chrono::steady_clock::time_point last_progress{};
    CURL* curl = nullptr;

    bool ok_status() const { return status >= 200 && status <= 299; }

    // The partial file is made once the answer is known to be a success.
    bool open_partial() {
        // Called on every body chunk and once more after the transfer, so the file is opened only
        // the first time.
        if (file) return true;
        file.reset(std::fopen(partial.c_str(), "wb"));
        if (!file) write_error = shell::os_error_text(errno);
        return static_cast<bool>(file);
    }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * count);
    // Header lines of every response arrive here, redirects included, so the final response's
    // status line overwrites the earlier ones.
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        t->status_line = line;
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // The code is read on every chunk. Returning 0 for a non-2xx code makes curl abort with a
    // write error, so an error page never creates the partial file.
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
    if (!t->ok_status()) return 0;  // nothing of an error page is written
    if (!t->open_partial()) return 0;
    if (std::fwrite(data, 1, size * count, t->file.get()) != size * count) {
        t->write_error = shell::os_error_text(errno);
        return 0;
    }
    return size * count;
}

int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // Nothing is reported without a callback or before the first byte.
    if (!t->progress || now == 0) return 0;
    const auto time = std::chrono::steady_clock::now();
    // Reports are throttled to one per interval, but one whose count has reached a known total
    // always goes out, so the final count is not skipped.
    if (time - t->last_progress < kProgressInterval && (total == 0 || now < total)) return 0;
    t->last_progress = time;
    DownloadProgress p{static_cast<std::uint64_t>(now), std::nullopt};
    if (total > 0) p.total = static_cast<std::uint64_t>(total);
    t->progress(p);
    return 0;
}

std::string status_text(const Transfer& t) {
    // "404 Not Found" from the status line; HTTP/2 has no reason phrase, so a known one.
    const auto space = t.status_line.find(' ');
    // "HTTP/1.1 404 Not Found" leaves "404 Not Found", which has a space and is used as is.
    // "HTTP/2 404" leaves "404" with no space, so the code and a known phrase give "404 Not
    // Found"; an unlisted code such as 418 gives just "418".
    if (space != std::string::npos) {
        std::string rest = t.status_line.substr(space + 1);
        if (rest.find(' ') != std::string::npos) return shell::utf8_lossy(rest);
    }
    std::string text = std::to_string(t.status);
    if (const char* reason = reason_phrase(t.status); *reason) text += std::string(" ") + reason;
    return text;
}

}  // namespace

fs::path models_dir() {
    const auto data = platform::app_data_dir();
    if (!data) throw CommandError("cannot determine the application data directory");
    return *data / "models";
}

std::optional<fs::path> final_component(const std::string& name) {
    std::string trimmed = name;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const fs::path last = fs::path(trimmed).filename();
    // A name that reduces to nothing, ".", "..", or the root would name the folder itself or its
    // parent.
    if (last.empty() || last == "." || last == ".." || last == "/") return std::nullopt;
    return last;
}

fs::path model_path(const fs::path& dir, const std::string& name) {
    const auto last = final_component(name);
    if (!last) throw CommandError(kInvalidModelName);
    return dir / *last;
}

std::vector<std::string> list_local_models(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // Iteration stops at the first error and returns what it has collected so far; a missing
    // folder gives an empty list.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Names that are not valid UTF-8 are skipped, since the lossy conversion would change
        // them.
        if (name.size() > 3 && name.ends_with(".bin") && shell::utf8_lossy(name) == name)
            names.push_back(name);
    }
    return names;
}

fs::path partial_path(const fs::path& destination) {
    fs::path partial = destination;
    partial.replace_extension("part");
    // For a destination of "model.part", replacing the extension gives the same path, so ".part"
    // is appended to make "model.part.part"; "ggml.bin" simply gives "ggml.part".
    if (partial == destination) partial += ".part";
    return partial;
}

fs::path download_model(const fs::path& dir, const std::string& url, const std::string& file,
                        const ProgressFn& progress) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw CommandError(ec.message());
    const auto last = final_component(file);
    if (!last) throw CommandError(kInvalidFileName);
    const fs::path destination = dir / *last;

    // Held for the whole transfer, so a second request for the same file waits, then returns at
    // the existence check below instead of downloading again.
    std::lock_guard serial(destination_lock(destination));
    if (fs::exists(destination, ec)) return destination;

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw CommandError("cannot start an HTTP request");
    Transfer t;
    t.partial = partial_path(destination);
    t.progress = progress;
    t.curl = curl.get();
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // Only the web: a file:// or other scheme would copy whatever it names into the folder.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are limited to the same schemes, so a web URL cannot redirect into another scheme.
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    // Keeps curl from using signals for its timeouts, as required when it runs outside the main
    // thread.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &t);
    // The progress callback runs only while NOPROGRESS is cleared.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &t.status);
    // An HTTP error comes first. The body callback's refusal turned it into a curl write error
    // with no write_error set, so the status is reported instead of that.
    if (code != CURLE_OK && t.status != 0 && !t.ok_status())
        throw CommandError("download failed: HTTP " + status_text(t));
    // A failure to open or write the partial file comes next.
    if (!t.write_error.empty()) throw CommandError(t.write_error);
    if (code != CURLE_OK) throw CommandError(*error ? error : curl_easy_strerror(code));
    // A non-2xx response with no body completes without error and is caught here.
    if (!t.ok_status()) throw CommandError("download failed: HTTP " + status_text(t));
    // A 2xx response with an empty body never opened the file; it is created here, so an empty
    // file still results.
    if (!t.open_partial()) throw CommandError(t.write_error);  // an empty body
    if (std::fflush(t.file.get()) != 0) throw CommandError(shell::os_error_text(errno));
    t.file.reset();
    // The rename happens only after the flush and close, so the final name appears only for a
    // complete file. Any error before this point leaves the partial file where it is.
    fs::rename(t.partial, destination, ec);
    if (ec) throw CommandError(ec.message());
    return destination;
}

}  // namespace tarsel::voice
