/*
 * Runs an httplib server on a free loopback port in its own thread, so a test can point the proxy
 * at it and then inspect what arrived. Both chat routes share one handler. It first records the
 * path, the parsed body and three auth headers under the mutex, then picks the reply from the
 * body's model name: a fixed error status, a stream cut off mid-event, a two-part event stream, or
 * a plain JSON message. The streaming reply holds back its later events until release() is called.
 * The destructor releases before it stops the server, so no stream callback is left waiting. Tests
 * read the public last_* fields and calls after their request has returned.
 */
#pragma once
// A stand-in model provider on a loopback port: it records what the proxy sent and answers
// from a script chosen by the request's model name.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tarsel::platform::testing {

// The events the streaming model sends: one, then (after the client has seen it) the rest.
inline const std::string kFirstEvent = "data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\n\n";
// Sent as one write once the client is released: a tarsel event between the two content deltas,
// then the [DONE] marker that ends the stream.
inline const std::string kLaterEvents =
    "data: {\"tarsel\":{\"thinking_chars\":12}}\n\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"lo\"}}]}\n\ndata: [DONE]\n\n";

class ScriptedUpstream {
public:
    ScriptedUpstream() {
        // One lambda serves both chat paths, so calls counts requests to either, and last_path
        // tells them apart.
        const auto chat = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                last_path = req.path;
                // With allow_exceptions set to false, a body that is not JSON yields a discarded
                // value instead of throwing on the server thread.
                last_body = nlohmann::json::parse(req.body, nullptr, false);
                last_authorization = req.get_header_value("Authorization");
                last_api_key = req.get_header_value("x-api-key");
                last_version = req.get_header_value("anthropic-version");
                ++calls;
            }
            const std::string model = last_body.value("model", "");
            // Each failure model answers at once with its status and body. The comma expression
            // lets the status assignment and the void set_content call share one return.
            if (model == "fail-401") return res.status = 401, res.set_content(R"({"error":{"message":"invalid x-api-key"}})", "application/json");
            if (model == "fail-500") return res.status = 500, res.set_content("upstream exploded", "text/plain");
            if (model == "fail-503") return res.status = 503, res.set_content(R"({"error":"warming up"})", "application/json");
            if (model == "cut-stream") {
                // Sends one event and half of the next, then drops the connection.
                res.set_chunked_content_provider("text/event-stream", [](std::size_t offset, httplib::DataSink& sink) {
                    // httplib calls the provider again with the offset advanced past what was
                    // written. Returning false on that second call ends the response after one and
                    // a half events, so the client sees a truncated stream.
                    if (offset > 0) return false;
                    const std::string sent = kFirstEvent + "data: {\"choices\":[{\"del";
                    return sink.write(sent.data(), sent.size());
                });
                return;
            }
            if (last_body.value("stream", false)) {
                res.set_chunked_content_provider("text/event-stream; charset=utf-8", [this](std::size_t offset, httplib::DataSink& sink) {
                    // The first call sends only the first event and returns, so that event can go
                    // out before the provider blocks on the next call.
                    if (offset == 0) return sink.write(kFirstEvent.data(), kFirstEvent.size());
                    // The rest waits until the client has the first event: a proxy that
                    // buffered the stream would never let it arrive.
                    std::unique_lock lock(mutex_);
                    // The wait is capped at five seconds. released_by_client records whether
                    // release() came within that time, which separates a stream that reached the
                    // client at once from one held back until the timeout.
                    released_by_client = released_.wait_for(lock, std::chrono::seconds(5), [this] { return release_; });
                    // The lock is dropped before writing, so release() on the test thread is never
                    // held up behind the socket write.
                    lock.unlock();
                    sink.write(kLaterEvents.data(), kLaterEvents.size());
                    // done() closes the chunked response after the later events, so the provider
                    // is not called again.
                    sink.done();
                    return true;
                });
                return;
            }
            // Requests that are neither failure models nor streaming get this one fixed message,
            // on either path.
            res.set_content(R"({"id":"msg_1","content":[{"type":"text","text":"Hello"}]})", "application/json");
        };
        server_.Post("/v1/messages", chat);
        server_.Post("/chat/completions", chat);
        // Records each multipart part's content under its field name, and the filename of the part
        // called file, or an empty string if there is none.
        server_.Post("/audio/transcriptions", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++calls;
            last_authorization = req.get_header_value("Authorization");
            last_form.clear();
            for (const auto& [name, item] : req.files) last_form[name] = item.content;
            last_filename = req.has_file("file") ? req.get_file_value("file").filename : "";
            res.set_content(R"({"text":"hello world","x_groq":{"id":"r1"}})", "application/json");
        });
        // Binding to any port lets several instances run at once; base() builds its URL from the
        // port chosen here.
        port = server_.bind_to_any_port("127.0.0.1");
        // The constructor then polls is_running, so a test's first request cannot arrive before
        // the listener is up.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // release() runs first. Otherwise a streaming callback still waiting on the condition variable
    // would hold up stop() for up to five seconds.
    ~ScriptedUpstream() {
        release();
        server_.stop();
        thread_.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

    // The flag only ever goes to true. A wait that starts after release() sees the predicate
    // already true and returns at once.
    void release() {
        std::lock_guard lock(mutex_);
        release_ = true;
        released_.notify_all();
    }

    int port = 0;
    int calls = 0;
    std::string last_path, last_authorization, last_api_key, last_version, last_filename;
    nlohmann::json last_body;
    std::map<std::string, std::string> last_form;
    bool released_by_client = false;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    // Guarded by mutex_ and read only through the wait predicate.
    bool release_ = false;
    httplib::Server server_;
    std::thread thread_;
};

}  // namespace tarsel::platform::testing
