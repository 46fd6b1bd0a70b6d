/*
 * Checks the audio buffer layer: convert_samples turns raw device bytes of a SampleFormat into
 * floats, input_level turns floats into a meter value from 0 to 1, and Recording gathers delivered
 * buffers up to a fixed sample limit while tracking a level. Cases are written as values and
 * turned into bytes by bytes_of. The expected floats show the mappings: signed 16-bit divides by
 * 32767, unsigned 16-bit maps 0..65535 onto -1..1, and f32 passes through unchanged.
 */
#include "audio/sample_buffer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace tarsel::voice {
namespace {

// Copies each value's bytes in host order; with swap set, each value's bytes are reversed on their
// own, giving the opposite byte order that convert_samples must undo when told the data is
// swapped.
template <typename T>
std::vector<std::uint8_t> bytes_of(std::initializer_list<T> values, bool swap = false) {
    std::vector<std::uint8_t> out;
    for (T v : values) {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        // The reversal is per value, so neighbouring samples keep their order.
        if (swap) std::reverse(raw, raw + sizeof(T));
        out.insert(out.end(), raw, raw + sizeof(T));
    }
    return out;
}

TEST(SampleBuffer, EachDeviceFormatConvertsToFloatsWithoutClamping) {
    struct Case {
        const char* name;
        SampleFormat format;
        bool swapped;
        std::vector<std::uint8_t> bytes;
        std::vector<float> expected;
    };
    // No clamping: s16 -32768 maps a little below -1, and f32 -1.5 stays -1.5. u16 32768 lands
    // just above zero (32768 / 65535 * 2 - 1), because 0..65535 has no integer midpoint. In the
    // last case the third byte has no partner and is dropped, leaving a single sample.
    const Case cases[] = {
        {"s16", SampleFormat::S16, false, bytes_of<std::int16_t>({0, 32767, -32768, 16384}),
         {0.0f, 1.0f, -32768.0f / 32767.0f, 16384.0f / 32767.0f}},
        {"s16 other byte order", SampleFormat::S16, true, bytes_of<std::int16_t>({-32768, 1}, true),
         {-32768.0f / 32767.0f, 1.0f / 32767.0f}},
        {"u16", SampleFormat::U16, false, bytes_of<std::uint16_t>({0, 65535, 32768}),
         {-1.0f, 1.0f, 32768.0f / 65535.0f * 2.0f - 1.0f}},
        {"f32", SampleFormat::F32, false, bytes_of<float>({0.25f, -1.5f}), {0.25f, -1.5f}},
        {"f32 other byte order", SampleFormat::F32, true, bytes_of<float>({0.25f}, true), {0.25f}},
        {"a trailing half value is dropped", SampleFormat::S16, false, {0x01, 0x00, 0x7f},
         {1.0f / 32767.0f}},
    };
    for (const auto& c : cases) {
        std::vector<float> out;
        convert_samples(c.format, c.swapped, c.bytes, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
    // The asymmetric int16 range is kept: the most negative value converts to slightly less than
    // -1.
    EXPECT_LT(to_float(std::int16_t{-32768}), -1.0f);
}

TEST(SampleBuffer, LevelIsFourTimesTheRmsOfAllChannelsCappedAtOne) {
    std::vector<float> sine(4800);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.1f * std::sin(2 * std::numbers::pi * 440 * i / 48000.0);
    struct Case {
        const char* name;
        std::vector<float> values;
        float level;
    };
    // Level is 4 times the RMS, capped at 1. A sine of amplitude 0.1 has RMS 0.0707, which gives
    // 0.2828. For the stereo pair, RMS is sqrt(0.01 / 2) = sqrt(0.005). The full-scale square
    // gives 4, capped to 1. Empty input gives 0.
    const Case cases[] = {
        {"silence", std::vector<float>(256, 0.0f), 0.0f},
        {"full-scale square", {1.0f, -1.0f, 1.0f, -1.0f}, 1.0f},
        {"sine of amplitude 0.1", sine, 0.2828f},
        {"stereo frame counted together", {0.1f, 0.0f}, 4.0f * std::sqrt(0.005f)},
        {"nothing delivered", {}, 0.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(input_level(c.values), c.level, 1e-3) << c.name;
}

TEST(SampleBuffer, RecordingStopsGrowingAtItsLimitWhileTheLevelKeepsMoving) {
    // Holds at most 10 samples in all.
    Recording recording(10);
    recording.deliver(std::vector<float>(6, 0.0f));
    recording.deliver(std::vector<float>(6, 0.01f));  // only 4 fit
    EXPECT_EQ(recording.copy_samples().size(), 10u);
    // These three samples are past the limit and are not stored, so the last stored value stays
    // 0.01. The level still follows them: 4 * 0.5 = 2, capped to 1.
    recording.deliver(std::vector<float>(3, 0.5f));
    const auto samples = recording.copy_samples();
    EXPECT_EQ(samples.size(), 10u);
    EXPECT_EQ(samples.back(), 0.01f);
    EXPECT_FLOAT_EQ(recording.level(), 1.0f);  // 4 * 0.5 capped
    recording.deliver({});
    EXPECT_FLOAT_EQ(recording.level(), 1.0f);  // an empty buffer leaves the level as it was
}

}  // namespace
}  // namespace tarsel::voice
