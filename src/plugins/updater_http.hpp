#pragma once
// The updater's two HTTP calls over libcurl: fetching the update reply and downloading a
// package to a file with progress.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tarsel::plugins {

struct HttpReply {
    long status = 0;
    std::string body;
};

// GET `url` (http or https; redirects followed). Throws std::runtime_error with the
// transfer's error text.
HttpReply http_get(const std::string& url, long timeout_seconds);

// Called with the size of each piece received; `total` once, when the server tells it.
struct DownloadEvents {
    std::function<void(std::optional<std::uint64_t> total)> started;
    std::function<void(std::uint64_t chunk)> progress;
};

// Downloads `url` into `file` (replaced); a status other than 200 or a broken transfer
// throws std::runtime_error.
void http_download(const std::string& url, const std::filesystem::path& file,
                   const DownloadEvents& events);

}  // namespace tarsel::plugins
