// Resampling a long recording to 16 kHz mono (mix included): ours at each vector unit and
// thread count, libsoxr at high quality fed in chunks, libsamplerate's best sinc; the
// difference from the plain reference filter; and, when a sound server is reachable, how
// fresh the input level is. Prints figures only.
//   usage: voice_resample_bench [seconds (default 600)]
#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <thread>

#include "../tests/resampler_reference.hpp"
#include "audio/capture.hpp"
#include "resampler.hpp"

namespace {

using namespace tarsel::voice;
using Clock = std::chrono::steady_clock;

// Produces deterministic test audio. Seed 1 gives the same noise on every run, made of a 220 Hz
// tone at 0.3, a 3100 Hz tone at 0.1 and Gaussian noise with sigma 0.05. Samples are interleaved
// left/right, and the right channel is 0.8 × the left. At 48000 Hz for 600 s this is 28.8 million
// frames, or 57.6 million floats.
std::vector<float> speechlike_stereo(std::uint32_t rate, double seconds) {
    const std::size_t frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> out(frames * 2);
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const float v = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                           0.1 * std::sin(2 * std::numbers::pi * 3100 * t)) +
                        noise(random);
        out[2 * i] = v;
        out[2 * i + 1] = 0.8f * v;
    }
    return out;
}

template <typename Run>
double best_seconds(int runs, Run run) {
    // Keeps the fastest of `runs` timings, so slow outliers such as page faults on the first run
    // are dropped.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Mixes to mono first, so libsoxr does the same work as mix_and_resample_to_16k, then feeds
// libsoxr one channel in 8192-frame chunks.
std::vector<float> soxr_hq(const std::vector<float>& stereo, std::uint32_t rate) {
    const auto mono = mix_to_mono(stereo, 2);
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t soxr = soxr_create(rate, kTargetRate, 1, &error, &io, &quality, nullptr);
    // Room for the expected output plus 1024 samples of margin. For 48000 Hz and 600 s that is 9.6
    // million + 1024.
    std::vector<float> out(mono.size() * kTargetRate / rate + 1024);
    std::size_t written = 0;
    constexpr std::size_t chunk = 8192;
    std::size_t done = 0;
    for (std::size_t at = 0; at < mono.size(); at += chunk) {
        const std::size_t n = std::min(chunk, mono.size() - at);
        soxr_process(soxr, mono.data() + at, n, nullptr, out.data() + written,
                     out.size() - written, &done);
        written += done;
    }
    // End of input: drain what the filter still holds.
    do {
        soxr_process(soxr, nullptr, 0, nullptr, out.data() + written, out.size() - written, &done);
        written += done;
    } while (done > 0 && written < out.size());
    soxr_delete(soxr);
    out.resize(written);
    return out;
}

// Same shape as soxr_hq, using libsamplerate's best sinc converter.
std::vector<float> src_best(const std::vector<float>& stereo, std::uint32_t rate) {
    const auto mono = mix_to_mono(stereo, 2);
    std::vector<float> out(mono.size() * kTargetRate / rate + 1024);
    int error = 0;
    SRC_STATE* state = src_new(SRC_SINC_BEST_QUALITY, 1, &error);
    SRC_DATA data{};
    data.src_ratio = static_cast<double>(kTargetRate) / rate;
    constexpr long chunk = 8192;
    std::size_t written = 0;
    for (std::size_t at = 0; at < mono.size(); at += chunk) {
        data.data_in = mono.data() + at;
        data.input_frames = std::min<long>(chunk, static_cast<long>(mono.size() - at));
        data.data_out = out.data() + written;
        data.output_frames = static_cast<long>(out.size() - written);
        // Set on the final chunk only, where at + 8192 reaches the end of the input.
        data.end_of_input = at + chunk >= mono.size();
        src_process(state, &data);
        written += data.output_frames_gen;
    }
    src_delete(state);
    out.resize(written);
    return out;
}

// Error energy relative to the reference energy in dB, over the shorter of the two lengths. The
// error is floored at 1e-300, so identical output gives a very large negative figure instead of
// log10(0).
double difference_db(const std::vector<float>& got, const std::vector<float>& want) {
    double err = 0, ref = 0;
    const std::size_t n = std::min(got.size(), want.size());
    for (std::size_t i = 0; i < n; ++i) {
        err += (double(got[i]) - want[i]) * (double(got[i]) - want[i]);
        ref += double(want[i]) * want[i];
    }
    return 10 * std::log10(std::max(err, 1e-300) / ref);
}

void resampling(std::uint32_t rate, double seconds) {
    const auto stereo = speechlike_stereo(rate, seconds);
    std::printf("\n%u Hz stereo, %.0f s -> 16 kHz mono (mix included), best of 3\n", rate, seconds);
    std::vector<float> ours;
    double ours_1 = 0;
    // Levels above the one detect_simd reports are skipped.
    for (const auto level :
         {SimdLevel::Avx512, SimdLevel::Avx2, SimdLevel::Sse, SimdLevel::Scalar}) {
        if (level > detect_simd()) continue;
        for (unsigned threads : {1u, 2u}) {
            // The scalar path is timed once, with one thread only.
            if (level == SimdLevel::Scalar && threads == 2) continue;
            const double t = best_seconds(level == SimdLevel::Scalar ? 1 : 3, [&] {
                ours = mix_and_resample_to_16k(stereo, 2, rate, level, threads);
            });
            // The single-thread time at the detected level is the baseline for the libsoxr
            // comparison.
            if (level == detect_simd() && threads == 1) ours_1 = t;
            std::printf("  ours %-6s %u thread%s   %7.3f s  (%6.0fx real time)\n", simd_name(level),
                        threads, threads == 1 ? " " : "s", t, seconds / t);
        }
    }
    std::vector<float> sox;
    const double t_soxr = best_seconds(3, [&] { sox = soxr_hq(stereo, rate); });
    // A figure above 1 means ours took less time than libsoxr.
    std::printf("  libsoxr HQ, 8192-frame chunks  %7.3f s  (%6.0fx real time)  speed of ours (1 thread) relative to it: %.2fx\n",
                t_soxr, seconds / t_soxr, t_soxr / ours_1);
    // libsamplerate's best sinc is slow: measured on a tenth, scaled.
    const double src_seconds = std::min(seconds, 60.0);
    const auto part = speechlike_stereo(rate, src_seconds);
    const double t_src = best_seconds(1, [&] { src_best(part, rate); }) * (seconds / src_seconds);
    std::printf("  libsamplerate SINC_BEST       %7.3f s  (measured on %.0f s, scaled)\n", t_src, src_seconds);

    // The reference is slow too: compared on the first 20 s.
    const std::size_t check = std::min<std::size_t>(stereo.size(), rate * 2 * 20);
    const std::vector<float> head(stereo.begin(), stereo.begin() + check);
    const auto mono = mix_to_mono(head, 2);
    const auto reference = tarsel::voice::test::reference_resample(mono, rate);
    // Called without a level or thread count, so the difference figure is for the default path.
    const auto fast = mix_and_resample_to_16k(head, 2, rate);
    std::printf("  difference from the reference filter (first 20 s): %.1f dB\n",
                difference_db(fast, reference));
}

// Busy-polls the recording's atomics for 3 s. Each new delivered_ns stamp marks one device buffer;
// the lag is computed against the steady clock's epoch.
void level_freshness() {
    std::unique_ptr<Capture> capture;
    try {
        capture = start_default_capture();
    } catch (const std::exception& e) {
        std::printf("\nlevel latency: skipped (%s)\n", e.what());
        return;
    }
    const auto recording = capture->recording();
    std::vector<double> gaps, lags;
    std::int64_t last = 0;
    std::uint32_t last_bits = recording->level_bits.load();
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
        const std::uint32_t bits = recording->level_bits.load(std::memory_order_relaxed);
        const std::int64_t at = recording->delivered_ns.load(std::memory_order_relaxed);
        if (at != last) {
            const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 Clock::now().time_since_epoch()).count();
            // Gaps between consecutive buffers, in ms. The first buffer has no predecessor.
            if (last != 0) gaps.push_back((at - last) / 1e6);
            // The first buffer counts as a lag sample only if the level bits changed from their
            // starting value.
            if (bits != last_bits || last != 0) lags.push_back((now - at) / 1e3);
            last = at;
            last_bits = bits;
        }
    }
    // Empty means fewer than two buffers arrived. From the second buffer on, a lag is always
    // recorded, so `lags` is not empty past this check.
    if (gaps.empty()) {
        std::printf("\nlevel latency: no buffers arrived\n");
        return;
    }
    std::sort(gaps.begin(), gaps.end());
    std::sort(lags.begin(), lags.end());
    std::printf("\nlevel latency (%s, %u Hz, %zu buffers in 3 s)\n", capture->config().name.c_str(),
                capture->config().rate, gaps.size() + 1);
    // Median and p95 are taken by index after sorting. With 300 gaps, those are indexes 150 and
    // 285.
    std::printf("  device buffer interval: median %.2f ms, p95 %.2f ms (how old the level can be)\n",
                gaps[gaps.size() / 2], gaps[gaps.size() * 95 / 100]);
    std::printf("  callback -> level readable: median %.1f us, p95 %.1f us\n", lags[lags.size() / 2],
                lags[lags.size() * 95 / 100]);
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument gives 0 seconds.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
    std::printf("voice resampling: vector unit %s, %u hardware threads\n", simd_name(detect_simd()),
                std::thread::hardware_concurrency());
    resampling(48000, seconds);
    resampling(44100, seconds);
    level_freshness();
}
