// Benchmark of tarsel-platform (prints figures, asserts nothing): task-list throughput and
// latency under 64 concurrent keep-alive clients, and the delay the model proxy adds before
// the first streamed byte. The service, its clients and the stand-in provider share this
// machine's cores, so the figures are a floor for a dedicated server.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "service.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tarsel::platform::Service;
using tarsel::platform::ServiceConfig;

// Fractional milliseconds, so sub-millisecond latencies keep their decimals instead of truncating
// to 0.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the values by copy so sorting leaves the caller's vector in order; the index is floor(p *
// n) clamped to n - 1, so p = 1.0 gives the maximum and, for 200 values, p = 0.99 picks index 198.
// An empty list gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Latencies in milliseconds from every client merged, requests with no reply or a non-200 status,
// and the planned run length used to work out requests per second.
struct Load {
    std::vector<double> latencies;
    int failures = 0;
    double seconds = 0;
};

// `clients` threads, each on its own keep-alive connection, GET `path` for `duration`; with
// `rate` > 0 the requests are paced to that many per second in total (latency measured from
// the scheduled start, so a stall counts against the server).
Load run_load(int port, const std::string& path, const std::string& key, int clients, std::chrono::seconds duration, double rate) {
    // One vector per thread, each written only by its own thread, so no lock is needed; they are
    // merged after the joins.
    std::vector<std::vector<double>> per_client(clients);
    std::atomic<int> failures{0};
    // Starting 50 ms ahead gives every thread time to be created before any sends, so the clients
    // begin together.
    const auto start = Clock::now() + std::chrono::milliseconds(50);
    const auto end = start + duration;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            const httplib::Headers headers{{"Authorization", "Bearer " + key}};
            // Each client's period is clients / rate seconds: 64 clients at 1000 req/s gives 0.064
            // s each, 1000 requests per second in total. With rate 0 the interval is zero and no
            // pacing happens.
            const auto interval = rate > 0 ? std::chrono::duration<double>(clients / rate) : std::chrono::duration<double>(0);
            // Client c begins at start + interval * c / clients, so at 64 clients and 1000 req/s
            // the first requests are spread 1 ms apart instead of arriving in one burst.
            auto next = start + std::chrono::duration_cast<Clock::duration>(interval * (static_cast<double>(c) / clients));
            std::this_thread::sleep_until(start);
            while (true) {
                if (rate > 0) std::this_thread::sleep_until(next);
                // When paced, latency counts from the scheduled time, so time spent behind
                // schedule waiting on a slow reply is charged to the server; unpaced, it counts
                // from the actual send.
                const auto sent = rate > 0 ? next : Clock::now();
                // The loop stops on the first request due at or after the end; a request already
                // in flight at that moment still finishes and is counted.
                if (sent >= end) break;
                const auto result = client.Get(path.c_str(), headers);
                // A failed request still records its latency, so failures stay among the
                // percentiles.
                if (!result || result->status != 200) ++failures;
                per_client[c].push_back(ms(Clock::now() - sent));
                // The schedule advances by a fixed step however late the reply came, so after a
                // stall the following requests go out back to back until the thread catches up.
                next += std::chrono::duration_cast<Clock::duration>(interval);
            }
        });
    }
    for (auto& t : threads) t.join();
    Load load;
    for (auto& v : per_client) load.latencies.insert(load.latencies.end(), v.begin(), v.end());
    load.failures = failures;
    // Uses the planned duration, not the measured wall time, as the divisor for the request rate.
    load.seconds = std::chrono::duration<double>(duration).count();
    return load;
}

// Rate is completed requests over the planned seconds; the max column is percentile 1.0, the
// largest latency.
void print_load(const char* what, const Load& load) {
    std::printf("  %-34s %7.0f req/s   p50 %6.2f ms   p99 %6.2f ms   max %7.2f ms   failures %d\n", what,
                static_cast<double>(load.latencies.size()) / load.seconds, percentile(load.latencies, 0.5),
                percentile(load.latencies, 0.99), percentile(load.latencies, 1.0), load.failures);
}

// Milliseconds from sending a POST to its first body byte.
double first_byte(int port, const std::string& path, const httplib::Headers& headers, const std::string& body) {
    // A new client per call, so each measurement includes setting up the connection.
    httplib::Client client("127.0.0.1", port);
    httplib::Request req;
    req.method = "POST";
    req.path = path;
    req.headers = headers;
    req.set_header("Content-Type", "application/json");
    req.body = body;
    // A default time_point means no body byte has arrived yet; the receiver sets it on the first
    // chunk only and returns true to keep reading.
    Clock::time_point first{};
    req.content_receiver = [&](const char*, std::size_t, std::uint64_t, std::uint64_t) {
        if (first == Clock::time_point{}) first = Clock::now();
        return true;
    };
    const auto sent = Clock::now();
    const auto result = client.send(req);
    // -1 marks a transport failure, a non-200 status or an empty body; main counts failures by
    // comparing against -1.0.
    if (!result || result->status != 200 || first == Clock::time_point{}) return -1;
    return ms(first - sent);
}

}  // namespace

int main(int argc, char** argv) {
    // Parses --seconds; atoi gives 0 for text that is not a number, which the max raises to 1. The
    // loop stops before the last argument, so a trailing --seconds with no value is ignored.
    int seconds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--seconds") seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    std::string temp = (std::filesystem::temp_directory_path() / "tarsel-platform-bench-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX inside the string's own buffer, so temp then holds
    // the created folder's path.
    if (!mkdtemp(temp.data())) return 1;

    // A stand-in provider that starts its event stream at once.
    httplib::Server upstream;
    // The local upstream answers every POST with one chat chunk and a [DONE] event in a single
    // write, so its first byte is ready as soon as the reply starts.
    upstream.Post("/chat/completions", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/event-stream", [](std::size_t, httplib::DataSink& sink) {
            const std::string events = "data: {\"choices\":[{\"delta\":{\"content\":\"hi\"}}]}\n\ndata: [DONE]\n\n";
            sink.write(events.data(), events.size());
            sink.done();
            return true;
        });
    });
    // Binds first to learn the free port for the proxy config, then serves on its own thread until
    // stop() below.
    const int upstream_port = upstream.bind_to_any_port("127.0.0.1");
    std::thread upstream_thread([&] { upstream.listen_after_bind(); });

    {
        ServiceConfig config;
        config.data = temp;
        // More server threads than the 64 load clients.
        config.threads = 96;
        // Routes the proxy's "osric" provider to the local upstream, so /api/proxy calls reach it.
        config.proxy.bases["osric"] = "http://127.0.0.1:" + std::to_string(upstream_port);
        // The service lives in this block so it is destroyed before the upstream stops and the
        // temporary folder is removed.
        Service service(config);
        auto& store = service.store();
        const auto user = store.add_user("bench@example.com", "bench passphrase", "self-hosted", 0);
        const auto key = store.issue_token(user, tarsel::platform::TokenKind::api, "bench").token;
        const auto project = store.create_project(user, "Bench", std::nullopt);
        for (int i = 0; i < 1000; ++i) {
            store.create_task(user, project.id, "Task number " + std::to_string(i) + ": make the parser handle nested blocks",
                              "Notes for task " + std::to_string(i), i % 3 ? "TODO" : "IN_PROGRESS");
        }
        const int port = service.start();
        const std::string path = "/api/projects/" + project.id + "/tasks";
        httplib::Client probe("127.0.0.1", port);
        // One request only to report the reply size; if it fails, 0 bytes is printed.
        const auto sample = probe.Get(path.c_str(), {{"Authorization", "Bearer " + key}});
        // The first field of /proc/loadavg is the one-minute load average; load1 stays empty if
        // the file cannot be read.
        std::ifstream loadavg("/proc/loadavg");
        std::string load1;
        loadavg >> load1;
        std::printf("tarsel-platform (load average before the run: %s on %u cores)\n", load1.c_str(), std::thread::hardware_concurrency());
        std::printf("tarsel-platform: GET /api/projects/{id}/tasks with 1 000 tasks (%zu bytes of JSON), 64 keep-alive clients, %d s each\n",
                    sample ? sample->body.size() : 0, seconds);
        print_load("as fast as possible", run_load(port, path, key, 64, std::chrono::seconds(seconds), 0));
        print_load("paced at 1 000 req/s (goal p99 < 20)", run_load(port, path, key, 64, std::chrono::seconds(seconds), 1000));

        // The same payload as the direct call, wrapped with the provider and model fields
        // /api/proxy reads.
        const std::string body = R"({"provider":"osric","model":"osric","payload":{"model":"osric","stream":true,"messages":[{"role":"user","content":"hi"}]}})";
        const std::string payload = R"({"model":"osric","stream":true,"messages":[{"role":"user","content":"hi"}]})";
        std::vector<double> direct, proxied;
        // Direct and proxied calls alternate so both see the same machine conditions over the run.
        for (int i = 0; i < 300; ++i) {
            direct.push_back(first_byte(upstream_port, "/chat/completions", {}, payload));
            proxied.push_back(first_byte(port, "/api/proxy", {{"Authorization", "Bearer " + key}}, body));
        }
        const auto failed = std::count(proxied.begin(), proxied.end(), -1.0) + std::count(direct.begin(), direct.end(), -1.0);
        std::printf("model proxy: time to the first streamed byte, 300 calls each, new connection per call (failures %ld)\n",
                    static_cast<long>(failed));
        std::printf("  %-34s p50 %6.2f ms   p99 %6.2f ms\n", "stand-in provider directly", percentile(direct, 0.5), percentile(direct, 0.99));
        std::printf("  %-34s p50 %6.2f ms   p99 %6.2f ms\n", "through /api/proxy", percentile(proxied, 0.5), percentile(proxied, 0.99));
        // The added delay is the difference of the two percentiles, not a percentile of per-call
        // differences.
        std::printf("  %-34s p50 %6.2f ms   p99 %6.2f ms   (goal < 5)\n", "added by the proxy",
                    percentile(proxied, 0.5) - percentile(direct, 0.5), percentile(proxied, 0.99) - percentile(direct, 0.99));
    }
    // The upstream is stopped and joined before its folder is removed.
    upstream.stop();
    upstream_thread.join();
    std::filesystem::remove_all(temp);
    return 0;
}
