/*
 * Turns raw device bytes into floats and feeds them into a Recording that the capture thread
 * shares with readers. convert_samples picks a per-type converter by format. deliver then stamps
 * the arrival time and level through relaxed atomics, and appends samples under the lock until the
 * limit is reached. copy_samples hands out a snapshot under the same lock.
 */
#include "audio/sample_buffer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace tarsel::voice {

float input_level(std::span<const float> values) {
    if (values.empty()) return 0.0f;
    double sum = 0.0;
    for (float v : values) sum += static_cast<double>(v) * v;
    // The mean square is summed in double, then four times its root is capped at 1: a buffer of
    // all 0.1 gives 0.4, and one of all 0.5 gives 2.0, capped to 1.
    return static_cast<float>(std::min(4.0 * std::sqrt(sum / values.size()), 1.0));
}

void Recording::deliver(std::span<const float> values) {
    delivered_ns.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count(),
                       std::memory_order_relaxed);
    // An empty buffer keeps the previous level, although its arrival time was still stamped above.
    if (!values.empty())
        level_bits.store(std::bit_cast<std::uint32_t>(input_level(values)),
                         std::memory_order_relaxed);
    std::lock_guard lock(samples_lock);
    if (samples.size() >= limit) return;
    // Only what fits is appended: with a limit of 100 and 90 samples held, a buffer of 30 adds 10.
    const std::size_t take = std::min(values.size(), limit - samples.size());
    samples.insert(samples.end(), values.begin(), values.begin() + take);
}

std::vector<float> Recording::copy_samples() {
    std::lock_guard lock(samples_lock);
    return samples;
}

namespace {

template <typename T>
void convert(std::span<const std::uint8_t> bytes, bool swapped, std::vector<float>& out) {
    const std::size_t n = bytes.size() / sizeof(T);
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t raw[sizeof(T)];
        // Each value is copied out byte by byte, so the input needs no alignment; a trailing
        // partial value was already dropped by the division above.
        std::memcpy(raw, bytes.data() + i * sizeof(T), sizeof(T));
        if (swapped) std::reverse(raw, raw + sizeof(T));
        T v;
        std::memcpy(&v, raw, sizeof(T));
        out[i] = to_float(v);
    }
}

}  // namespace

void convert_samples(SampleFormat format, bool swapped, std::span<const std::uint8_t> bytes,
                     std::vector<float>& out) {
    switch (format) {
        case SampleFormat::S16: convert<std::int16_t>(bytes, swapped, out); break;
        case SampleFormat::U16: convert<std::uint16_t>(bytes, swapped, out); break;
        case SampleFormat::F32: convert<float>(bytes, swapped, out); break;
    }
}

}  // namespace tarsel::voice
