#pragma once
// One outbound HTTP call to a model provider, driven step by step on the caller's thread
// (libcurl's multi interface): the constructor returns once the reply's status and headers
// are in, and the body is then pulled piece by piece as it arrives, so a stream can be passed
// on without a thread of its own. Destroying the call aborts the transfer.
#include <chrono>
#include <string>
#include <vector>

typedef void CURL;
typedef void CURLM;
struct curl_slist;
struct curl_mime;

namespace tarsel::platform {

struct FormField {
    std::string name;
    std::string data;
    std::string filename;  // empty: a plain field
    std::string content_type;
};

struct UpstreamRequest {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // sent as is (POST)
    std::vector<FormField> form;       // when not empty, a multipart POST instead of `body`
    std::chrono::seconds idle_limit{300};  // the call fails after this long without a byte
};

class UpstreamCall {
public:
    explicit UpstreamCall(const UpstreamRequest& request);
    ~UpstreamCall();
    UpstreamCall(const UpstreamCall&) = delete;
    UpstreamCall& operator=(const UpstreamCall&) = delete;

    // The reply's status; 0 when there was no reply (see failure()).
    int status() const { return status_; }
    std::string content_type() const { return content_type_; }
    // Why the transfer failed, or "" while it has not.
    const std::string& failure() const { return failure_; }

    // Waits for more body and moves what arrived into `out`; false once the body has ended.
    bool next(std::string& out);
    // The rest of the body, at most `cap` bytes (the remainder is dropped).
    std::string rest(std::size_t cap);

private:
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    // Runs the transfer until `ready()` or its end.
    template <typename Ready>
    void pump_until(Ready ready);

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headers_ = nullptr;
    curl_mime* mime_ = nullptr;
    std::string request_body_;
    std::string buffer_;
    std::string content_type_;
    std::string failure_;
    int status_ = 0;
    bool headers_done_ = false;
    bool finished_ = false;
    char error_text_[256] = {};
};

}  // namespace tarsel::platform
