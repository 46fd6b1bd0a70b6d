#pragma once
// The resampling filter written the plain way, in double precision, one tap at a time:
// what the fast resampler must reproduce.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace tarsel::voice::test {

inline std::vector<float> reference_resample(std::span<const float> in, std::uint32_t rate) {
    constexpr int L = 256, OS = 256;
    constexpr std::uint64_t out_rate = 16000;
    const double ratio = static_cast<double>(out_rate) / rate;
    const double fc = ratio >= 1.0 ? 0.95 : 0.95 * ratio;
    // h at t = q / OS - L / 2 for q = 0 .. L * OS.
    std::vector<double> table(L * OS + 1);
    for (int q = 0; q <= L * OS; ++q) {
        const double t = static_cast<double>(q) / OS - L / 2.0;
        const double u = static_cast<double>(q) / (L * OS);
        const double pi = std::numbers::pi;
        const double bh = 0.35875 - 0.48829 * std::cos(2 * pi * u) +
                          0.14128 * std::cos(4 * pi * u) - 0.01168 * std::cos(6 * pi * u);
        const double x = fc * t;
        const double sinc = x == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
        table[q] = fc * sinc * bh * bh;
    }
    const std::size_t frames = in.size() * out_rate / rate;
    std::vector<float> out(frames);
    for (std::size_t j = 0; j < frames; ++j) {
        const std::uint64_t num = j * static_cast<std::uint64_t>(rate);
        const std::int64_t n0 = static_cast<std::int64_t>(num / out_rate);
        const std::uint64_t rem = num % out_rate;
        // The taps sit at 1 - frac, 2 - frac, ... input samples before the centre.
        const double position = static_cast<double>(out_rate - rem) * OS / out_rate;
        const int p = static_cast<int>(position);
        const double a = position - p;
        double sum = 0;
        for (int k = 0; k < L; ++k) {
            const std::int64_t i = n0 - (L - 1) + k;
            if (i < 0) continue;
            const int q = k * OS + p;
            const double next = q + 1 <= L * OS ? table[q + 1] : 0.0;
            sum += in[i] * (table[q] * (1 - a) + next * a);
        }
        out[j] = static_cast<float>(sum);
    }
    return out;
}

}  // namespace tarsel::voice::test
