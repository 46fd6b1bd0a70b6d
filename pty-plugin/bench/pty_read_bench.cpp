// Throughput of the terminal read path: a child writes zeros as fast as it can
// (`head -c <size> /dev/zero`) and the benchmark reads them through PtySessions::read with
// a small cap and the page's. Prints figures only.
//   usage: pty_read_bench [MiB per run, default 200] [runs, default 3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_sessions.hpp"

namespace {

struct Run {
    double seconds;
    std::size_t bytes;
    std::size_t reads;
};

Run run_once(std::size_t cap, std::size_t mib) {
    tarsel::pty::PtySessions sessions;
    tarsel::pty::SpawnRequest request;
    request.file = "head";
    request.args = {"-c", std::to_string(mib) + "M", "/dev/zero"};
    const auto id = sessions.spawn(request);
    Run run{0, 0, 0};
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        auto chunk = sessions.read(id, cap);
        if (chunk.empty()) break;
        run.bytes += chunk.size();
        ++run.reads;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sessions.exitstatus(id);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::printf("pty read path, %zu MiB of zeros per run, median of %d runs\n", mib, runs);
    for (std::size_t cap : {std::size_t{4096}, tarsel::pty::kReadCap}) {
        std::vector<Run> results;
        for (int i = 0; i < runs; ++i) results.push_back(run_once(cap, mib));
        std::sort(results.begin(), results.end(),
                  [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
        const Run& median = results[results.size() / 2];
        std::printf(
            "  cap %7zu: %8.1f MB/s  (%zu bytes in %.3f s, %zu reads, %.0f bytes per read)\n", cap,
            median.bytes / median.seconds / 1e6, median.bytes, median.seconds, median.reads,
            static_cast<double>(median.bytes) / median.reads);
    }
}
