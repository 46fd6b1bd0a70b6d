#pragma once
// What the capture thread does with each delivered buffer: convert to floats, update the
// level, append to the recording up to its limit. Plain functions so they can be tested
// without a sound server.
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace tarsel::voice {

inline constexpr std::uint32_t kMaxRecordingSeconds = 600;

enum class SampleFormat { S16, U16, F32 };

// One device value as a float: signed 16-bit over 32767 (so -32768 lands just below -1),
// unsigned 16-bit over 65535 scaled to -1..1, floats unchanged.
inline float to_float(std::int16_t v) { return static_cast<float>(v) / 32767.0f; }
inline float to_float(std::uint16_t v) { return static_cast<float>(v) / 65535.0f * 2.0f - 1.0f; }
inline float to_float(float v) { return v; }

// min(4 * RMS of all values, 1); 0 for an empty buffer.
float input_level(std::span<const float> values);

// The samples and the level the capture thread shares with the commands. The level is a
// float's bits in one atomic cell; the samples have their own lock, held for an append or
// a copy.
struct Recording {
    explicit Recording(std::size_t limit) : limit(limit) {}
    const std::size_t limit;  // channels * rate * kMaxRecordingSeconds
    std::mutex samples_lock;
    std::vector<float> samples;
    std::atomic<std::uint32_t> level_bits{0};
    // When the last buffer arrived (steady clock, ns): how fresh the level is.
    std::atomic<std::int64_t> delivered_ns{0};

    float level() const { return std::bit_cast<float>(level_bits.load(std::memory_order_relaxed)); }
    // One delivered buffer: the level always, the samples while under the limit.
    void deliver(std::span<const float> values);
    std::vector<float> copy_samples();
};

// Converts `bytes` of interleaved device values (native byte order, or swapped when
// `swapped`) to floats into `out` (resized).
void convert_samples(SampleFormat format, bool swapped, std::span<const std::uint8_t> bytes,
                     std::vector<float>& out);

}  // namespace tarsel::voice
