#include "resampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "resampler_reference.hpp"

namespace tarsel::voice {
namespace {

std::vector<float> tone(double hz, std::uint32_t rate, std::size_t frames, double amplitude = 0.5) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
    return out;
}

double rms(std::span<const float> v) {
    double s = 0;
    for (float x : v) s += double(x) * x;
    return std::sqrt(s / std::max<std::size_t>(v.size(), 1));
}

// Amplitude of the `hz` component (Goertzel), over the part of `v` past the filter's
// start-up and before its end.
double amplitude_at(std::span<const float> v, double hz) {
    const std::size_t skip = 400;
    const auto part = v.subspan(skip, v.size() - 2 * skip);
    const double w = 2 * std::numbers::pi * hz / kTargetRate;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < part.size(); ++i) {
        re += part[i] * std::cos(w * i);
        im -= part[i] * std::sin(w * i);
    }
    return 2 * std::hypot(re, im) / part.size();
}

double db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-20)); }

TEST(Resampler, EveryVectorUnitMatchesThePlainFilterToMinus120Decibels) {
    // Rates with one filter per output position (44056 has 2000 of them), and one (44099,
    // 16000 positions) that blends two table phases per output.
    const std::uint32_t rates[] = {44100, 48000, 96000, 8000, 22050, 11025, 44056, 44099};
    const SimdLevel levels[] = {SimdLevel::Scalar, SimdLevel::Sse, SimdLevel::Avx2,
                                SimdLevel::Avx512};
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    for (const auto rate : rates) {
        // Two tones and noise, starting at once so the start-up path is covered; 2.3 s, so
        // that three threads split it in two (mostly between two filter periods).
        const std::size_t frames = rate * 23 / 10;
        auto input = tone(440, rate, frames);
        const auto high = tone(rate * 0.3, rate, frames, 0.2);
        for (std::size_t i = 0; i < input.size(); ++i) input[i] += high[i] + noise(random);
        const auto expected = test::reference_resample(input, rate);
        for (const auto level : levels) {
            for (unsigned threads : {1u, 3u}) {
                const auto got = resample_to_16k(input, rate, level, threads);
                ASSERT_EQ(got.size(), expected.size()) << rate;
                std::vector<float> error(got.size());
                for (std::size_t i = 0; i < got.size(); ++i) error[i] = got[i] - expected[i];
                EXPECT_LT(db(rms(error) / rms(expected)), -120.0)
                    << rate << " Hz, " << simd_name(level) << ", " << threads << " threads";
            }
        }
    }
}

TEST(Resampler, MixingWhileResamplingGivesExactlyWhatMixingFirstGives) {
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (const std::uint16_t channels : {1, 2, 3}) {
        // Rates on both filter paths, 2.3 s (so three threads split it in two), and a
        // final frame short of channels - 1 values (read only when upsampling).
        for (const std::uint32_t rate : {48000u, 44100u, 8000u, 44099u}) {
            std::vector<float> in(rate * 23 / 10 * channels + channels - 1);
            for (auto& v : in) v = noise(random);
            const auto mixed_first = resample_to_16k(mix_to_mono(in, channels), rate);
            for (const unsigned threads : {1u, 3u}) {
                const auto got =
                    mix_and_resample_to_16k(in, channels, rate, detect_simd(), threads);
                EXPECT_TRUE(got == mixed_first)
                    << channels << " channels, " << rate << " Hz, " << threads << " threads";
            }
        }
        const std::vector<float> at_16k(4001 * channels, 0.25f);
        EXPECT_TRUE(mix_and_resample_to_16k(at_16k, channels, 16000) ==
                    mix_to_mono(at_16k, channels));
    }
}

TEST(Resampler, PassesTheBandAndRejectsWhatWouldAlias) {
    struct Case {
        std::uint32_t rate;
        double input_hz;
        double measured_hz;  // where the tone (or its alias / image) lands at 16 kHz
        double min_db, max_db;
    };
    // clang-format off
    const Case cases[] = {
        // pass band: unity gain
        {48000,  1000, 1000, -0.01, 0.01},
        {44100,  3000, 3000, -0.01, 0.01},
        {96000,  5000, 5000, -0.01, 0.01},
        // near the cutoff (7.6 kHz here) the 256 taps span fewer periods at a high rate
        {96000,  6000, 6000, -0.05, 0.01},
        {8000,   1000, 1000, -0.01, 0.01},
        {8000,   3000, 3000, -0.01, 0.01},
        // above the output's Nyquist: folded back, must be gone
        {48000, 12000, 4000, -400, -100},
        {44100, 10000, 6000, -400, -100},
        {96000, 20000, 4000, -400, -100},
        {96000, 12500, 3500, -400, -100},
        {96000,  9000, 7000, -50, -40},  // in the transition band: damped, not gone
        // upsampling: the image of the tone above the input's Nyquist
        {8000,   3000, 5000, -400, -100},
        {8000,   1000, 7000, -400, -100},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto out = resample_to_16k(tone(c.input_hz, c.rate, c.rate), c.rate);
        const double gain = db(amplitude_at(out, c.measured_hz) / 0.5);
        EXPECT_GE(gain, c.min_db) << c.rate << " Hz input, tone " << c.input_hz;
        EXPECT_LE(gain, c.max_db) << c.rate << " Hz input, tone " << c.input_hz;
    }
}

TEST(Resampler, OutputLengthFollowsTheRateAndTheFilterDelaysByHalfItsLength) {
    struct Case {
        std::uint32_t rate;
        std::size_t in, out;
    };
    const Case cases[] = {{48000, 48000, 16000}, {44100, 44100, 16000}, {44100, 100, 36},
                          {8000, 8000, 16000},   {96000, 2, 0},         {16000, 5, 5},
                          {48000, 0, 0},         {1999999000, 4000000, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(resample_to_16k(std::vector<float>(c.in, 0.1f), c.rate).size(), c.out) << c.rate;
    // An impulse at input frame 0 comes out centred 128 input frames (at 48 kHz: 42.67
    // output frames) later.
    std::vector<float> impulse(4800, 0.0f);
    impulse[0] = 1.0f;
    const auto out = resample_to_16k(impulse, 48000);
    const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
    EXPECT_EQ(peak, 43);
    EXPECT_THROW(resample_to_16k(impulse, 0), std::invalid_argument);
}

TEST(Resampler, MixAveragesEachFrameIncludingAShortLastOne) {
    struct Case {
        std::uint16_t channels;
        std::vector<float> in, out;
    };
    const Case cases[] = {
        {1, {0.5f, -0.5f}, {0.5f, -0.5f}},
        {2, {1.0f, 0.0f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f}},
        {3, {0.3f, 0.6f, 0.9f, 0.9f}, {0.6f, 0.3f}},
        {2, {}, {}},
    };
    for (const auto& c : cases) {
        const auto got = mix_to_mono(c.in, c.channels);
        ASSERT_EQ(got.size(), c.out.size()) << c.channels;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.out[i], 1e-6f);
    }
}

}  // namespace
}  // namespace tarsel::voice
