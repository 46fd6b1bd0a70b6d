#include "resampler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "sinc_dot.hpp"

namespace tarsel::voice {
namespace {

constexpr int kTableLength = kSincLength * kOversampling + 1;
// Above this many distinct output positions per period, blending two table phases per
// output is cheaper than building (and walking) one filter per position.
constexpr std::uint32_t kMaxBlendedPhases = 2048;
// Recordings shorter than this many output frames are not worth a second thread.
constexpr std::size_t kMinFramesPerThread = 16000;

double blackman_harris_squared(double t) {
    const double u = (t + kSincLength / 2.0) / kSincLength;  // 0 .. 1 over the filter
    if (u < 0.0 || u > 1.0) return 0.0;
    constexpr double pi2 = 2.0 * std::numbers::pi;
    const double w = 0.35875 - 0.48829 * std::cos(pi2 * u) + 0.14128 * std::cos(2 * pi2 * u) -
                     0.01168 * std::cos(3 * pi2 * u);
    return w * w;
}

// Filter phases: phase p holds the taps for output positions whose fractional part puts
// them p / kOversampling of an input sample before the next tap. Each is padded to a
// multiple of the widest vector and aligned for it.
struct Phases {
    std::vector<float, AlignedAllocator<float>> taps;
    std::size_t count = 0;
    const float* phase(std::size_t p) const { return taps.data() + p * kSincLength; }
};

std::vector<double> oversampled_table(double cutoff) {
    std::vector<double> table(kTableLength);
    for (int q = 0; q < kTableLength; ++q)
        table[q] = sinc_kernel(static_cast<double>(q) / kOversampling - kSincLength / 2.0, cutoff);
    return table;
}

// Where between table points output frame position `rem` / kTargetRate (the fraction of
// an input sample past the tap) falls: phase index and the weight of the next phase.
struct TablePoint {
    int index;
    double weight;
};
TablePoint table_point(std::uint64_t rem) {
    const double position =
        static_cast<double>(kTargetRate - rem) * kOversampling / static_cast<double>(kTargetRate);
    const int index = std::min(static_cast<int>(position), kOversampling);
    return {index, position - index};
}

double table_tap(const std::vector<double>& table, int k, TablePoint at) {
    const int q = k * kOversampling + at.index;
    const double next = q + 1 < kTableLength ? table[q + 1] : 0.0;
    return table[q] * (1.0 - at.weight) + next * at.weight;
}

class Plan {
public:
    Plan(std::uint32_t rate, SimdLevel level)
        : rate_(rate), dot_(dot_for(level)), dot4_(dot4_for(level)) {
        const double ratio = static_cast<double>(kTargetRate) / rate;
        const auto table = oversampled_table(cutoff_for(ratio));
        const std::uint32_t g = std::gcd(rate, kTargetRate);
        blended_ = kTargetRate / g <= kMaxBlendedPhases;
        if (blended_) {
            // One filter per distinct fractional position (multiples of g).
            period_ = kTargetRate / g;
            fill(period_, [&](std::size_t p, int k) {
                return table_tap(table, k, table_point(p * g));
            });
        } else {
            fill(kOversampling + 1, [&](std::size_t p, int k) {
                const int q = k * kOversampling + static_cast<int>(p);
                return q < kTableLength ? table[q] : 0.0;
            });
        }
    }

    // Output frames [from, to) of `input`, whose first kSincLength - 1 frames are preceded
    // by `head` (zeros then the start of the input).
    void run(std::span<const float> input, std::span<const float> head, float* out,
             std::size_t from, std::size_t to) const {
        std::size_t j = from;
        if (blended_) {
            // Outputs `period_` apart share a phase and sit `stride` input frames apart:
            // four of them at a time. Positions advance by addition (no division per output).
            const std::size_t block = 4 * static_cast<std::size_t>(period_);
            const std::size_t stride = static_cast<std::size_t>(period_) * rate_ / kTargetRate;
            const std::uint64_t whole = rate_ / kTargetRate, part = rate_ % kTargetRate;
            const std::uint64_t per_phase = kTargetRate / period_;
            for (; j + block <= to; j += block) {
                std::uint64_t n0 = static_cast<std::uint64_t>(j) * rate_ / kTargetRate;
                std::uint64_t rem = static_cast<std::uint64_t>(j) * rate_ % kTargetRate;
                for (std::size_t r = 0; r < period_; ++r) {
                    const float* x[4];
                    const std::size_t phase = static_cast<std::size_t>(rem / per_phase);
                    if (n0 >= kSincLength - 1) {
                        x[0] = input.data() + (n0 - (kSincLength - 1));
                        for (int i = 1; i < 4; ++i) x[i] = x[0] + i * stride;
                    } else {
                        std::size_t unused = 0;
                        for (int i = 0; i < 4; ++i)
                            x[i] = taps_input(input, head, j + r + i * period_, unused);
                    }
                    float y[4];
                    dot4_(x, phases_.phase(phase), y);
                    for (int i = 0; i < 4; ++i) out[j + r + i * period_] = y[i];
                    n0 += whole;
                    rem += part;
                    if (rem >= kTargetRate) {
                        rem -= kTargetRate;
                        ++n0;
                    }
                }
            }
        }
        for (; j < to; ++j) out[j] = one(input, head, j);
    }

private:
    // The first of the 256 input samples output `j` reads (input frames n0 - 255 .. n0),
    // and, for blended filters, its phase.
    const float* taps_input(std::span<const float> input, std::span<const float> head,
                            std::size_t j, std::size_t& phase) const {
        const std::uint64_t num = static_cast<std::uint64_t>(j) * rate_;
        const std::uint64_t n0 = num / kTargetRate;
        phase = static_cast<std::size_t>((num % kTargetRate) / (kTargetRate / period_));
        return n0 >= kSincLength - 1 ? input.data() + (n0 - (kSincLength - 1)) : head.data() + n0;
    }

    float one(std::span<const float> input, std::span<const float> head, std::size_t j) const {
        std::size_t phase = 0;
        const float* x = taps_input(input, head, j, phase);
        if (blended_) return dot_(x, phases_.phase(phase));
        const TablePoint at = table_point(static_cast<std::uint64_t>(j) * rate_ % kTargetRate);
        const float a = dot_(x, phases_.phase(at.index));
        if (at.weight == 0.0) return a;
        const float b = dot_(x, phases_.phase(at.index + 1));
        return static_cast<float>(a * (1.0 - at.weight) + b * at.weight);
    }

    template <typename Tap>
    void fill(std::size_t count, Tap tap) {
        phases_.count = count;
        phases_.taps.assign(count * kSincLength, 0.0f);
        for (std::size_t p = 0; p < count; ++p)
            for (int k = 0; k < kSincLength; ++k)
                phases_.taps[p * kSincLength + k] = static_cast<float>(tap(p, k));
    }

    std::uint32_t rate_;
    DotFn dot_;
    Dot4Fn dot4_;
    bool blended_ = false;
    std::uint32_t period_ = 1;
    Phases phases_;
};

}  // namespace

double cutoff_for(double ratio) { return ratio >= 1.0 ? kCutoff : kCutoff * ratio; }

double sinc_kernel(double t, double cutoff) {
    if (std::abs(t) > kSincLength / 2.0) return 0.0;
    const double x = cutoff * t;
    const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    return cutoff * sinc * blackman_harris_squared(t);
}

std::vector<float> resample_to_16k(std::span<const float> mono, std::uint32_t rate,
                                   SimdLevel level, unsigned threads) {
    if (rate == 0) throw std::invalid_argument("cannot resample from a sample rate of 0 Hz");
    if (rate == kTargetRate) return {mono.begin(), mono.end()};
    const std::size_t frames = static_cast<std::size_t>(
        static_cast<unsigned __int128>(mono.size()) * kTargetRate / rate);
    std::vector<float> out(frames);
    if (frames == 0) return out;
    const Plan plan(rate, level);

    // Zeros before the first frame, then enough of the input for every output whose taps
    // reach before it.
    std::vector<float> head(kSincLength - 1, 0.0f);
    head.insert(head.end(), mono.begin(),
                mono.begin() + std::min<std::size_t>(mono.size(), kSincLength + 1));
    head.resize(2 * kSincLength + 1, 0.0f);

    const unsigned parts =
        std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(frames / kMinFramesPerThread)));
    if (parts == 1) {
        plan.run(mono, head, out.data(), 0, frames);
        return out;
    }
    std::vector<std::jthread> workers;
    const std::size_t step = (frames + parts - 1) / parts;
    for (unsigned i = 1; i < parts; ++i) {
        const std::size_t from = i * step, to = std::min(frames, from + step);
        workers.emplace_back([&, from, to] { plan.run(mono, head, out.data(), from, to); });
    }
    plan.run(mono, head, out.data(), 0, std::min(frames, step));
    return out;
}

std::vector<float> mix_to_mono(std::span<const float> interleaved, std::uint16_t channels) {
    if (channels <= 1) return {interleaved.begin(), interleaved.end()};
    std::vector<float> mono((interleaved.size() + channels - 1) / channels);
    std::size_t i = 0, f = 0;
    if (channels == 2) {
        for (; i + 1 < interleaved.size(); i += 2, ++f)
            mono[f] = (interleaved[i] + interleaved[i + 1]) * 0.5f;
    } else {
        for (; i + channels <= interleaved.size(); i += channels, ++f) {
            float sum = 0.0f;
            for (std::uint16_t c = 0; c < channels; ++c) sum += interleaved[i + c];
            mono[f] = sum / channels;
        }
    }
    if (i < interleaved.size()) {
        float sum = 0.0f;
        for (; i < interleaved.size(); ++i) sum += interleaved[i];
        mono[f] = sum / channels;
    }
    return mono;
}

const char* simd_name(SimdLevel level) {
    switch (level) {
        case SimdLevel::Avx2: return "avx2";
        case SimdLevel::Sse: return "sse";
        case SimdLevel::Scalar: break;
    }
    return "scalar";
}

}  // namespace tarsel::voice
