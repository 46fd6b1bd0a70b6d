#include "resampler.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "sinc_dot.hpp"

namespace tarsel::voice {
namespace {

constexpr int kTableLength = kSincLength * kOversampling + 1;
// Above this many distinct output positions per period, blending two table phases per
// output is cheaper than building (and walking) one filter per position.
constexpr std::uint32_t kMaxFilterPositions = 2048;
// Filtering by tiles gathers the input into as many streams as input frames per period:
// past this many, a block outgrows the caches (and at absurd rates, memory).
constexpr std::uint32_t kMaxStreams = 16384;
// Recordings shorter than this many output frames are not worth a second thread.
constexpr std::size_t kMinFramesPerThread = 16000;

double blackman_harris_squared(double t) {
    const double u = (t + kSincLength / 2.0) / kSincLength;  // 0 .. 1 over the filter
    if (u < 0.0 || u > 1.0) return 0.0;
    // cos(2x) and cos(3x) from cos(x): one cosine instead of three.
    const double c1 = std::cos(2.0 * std::numbers::pi * u);
    const double c2 = 2.0 * c1 * c1 - 1.0;
    const double c3 = c1 * (2.0 * c2 - 1.0);
    const double w = 0.35875 - 0.48829 * c1 + 0.14128 * c2 - 0.01168 * c3;
    return w * w;
}

// The windowed sinc at the table's points t = q / kOversampling - kSincLength / 2, each
// computed on first use: a plan with few filter positions reads a few hundred of the
// 65537 points. The filter is even, so a point and its mirror share one computation.
class SincTable {
public:
    explicit SincTable(double cutoff)
        : cutoff_(cutoff),
          values_(kTableLength / 2 + 1, std::numeric_limits<double>::quiet_NaN()) {}

    double operator()(int q) {
        if (q >= kTableLength) return 0.0;
        const int half = std::min(q, kTableLength - 1 - q);
        double& value = values_[half];
        if (std::isnan(value))
            value =
                sinc_kernel(static_cast<double>(half) / kOversampling - kSincLength / 2.0, cutoff_);
        return value;
    }

private:
    double cutoff_;
    std::vector<double> values_;
};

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

double table_tap(SincTable& table, int k, TablePoint at) {
    const int q = k * kOversampling + at.index;
    if (at.weight == 0.0) return table(q);
    return table(q) * (1.0 - at.weight) + table(q + 1) * at.weight;
}

// The recording as the filter reads it: interleaved frames averaged to mono as they are
// read (so no mono copy of a long recording is made), and silence before the first
// frame and after the last.
class Frames {
public:
    Frames(std::span<const float> values, std::uint16_t channels)
        : values_(values),
          channels_(std::max<std::size_t>(channels, 1)),
          full_(values.size() / channels_),
          count_((values.size() + channels_ - 1) / channels_) {}

    std::size_t count() const { return count_; }

    // Frames first, first + step, first + 2 * step, ... (`n` of them) into `out`.
    void gather(std::int64_t first, std::size_t step, std::size_t n, float* out) const {
        const auto s = static_cast<std::int64_t>(step);
        // Inside the recording (all but the first and last blocks): no divisions.
        if (n > 0 && first >= 0 &&
            first + s * static_cast<std::int64_t>(n - 1) < static_cast<std::int64_t>(full_))
            return mix(static_cast<std::size_t>(first), step, n, out);
        const auto below = [&](std::int64_t end) {  // how many of them come before frame `end`
            if (end <= first) return std::size_t{0};
            return std::min(n, static_cast<std::size_t>((end - first + s - 1) / s));
        };
        const std::size_t lo = below(0);
        const std::size_t hi = std::max(lo, below(static_cast<std::int64_t>(full_)));
        std::fill(out, out + lo, 0.0f);
        if (hi > lo)
            mix(static_cast<std::size_t>(first + s * static_cast<std::int64_t>(lo)), step, hi - lo,
                out + lo);
        for (std::size_t m = hi; m < n; ++m)
            out[m] = short_or_silent(first + s * static_cast<std::int64_t>(m));
    }

    // Frames first .. first + streams * width - 1 dealt round `streams` rows of `width`
    // (frame first + r + streams * m to rows[r * width + m]) by `deal`; false, doing
    // nothing, unless `deal` exists, takes this many channels, and every frame is whole.
    bool deal(DealFn deal, std::int64_t first, std::size_t streams, std::size_t width,
              float* rows) const {
        if (deal == nullptr || channels_ > 2 || first < 0 ||
            first + static_cast<std::int64_t>(streams * width) > static_cast<std::int64_t>(full_))
            return false;
        deal(values_.data() + static_cast<std::size_t>(first) * channels_, channels_, streams,
             width, rows);
        return true;
    }

private:
    // `n` whole frames from `frame` on, `step` apart.
    void mix(std::size_t frame, std::size_t step, std::size_t n, float* out) const {
        const float* v = values_.data() + frame * channels_;
        const std::size_t stride = step * channels_;
        if (channels_ == 1) {
            for (std::size_t m = 0; m < n; ++m) out[m] = v[m * stride];
        } else if (channels_ == 2) {
            for (std::size_t m = 0; m < n; ++m) out[m] = (v[m * stride] + v[m * stride + 1]) * 0.5f;
        } else {
            for (std::size_t m = 0; m < n; ++m, v += stride) {
                float sum = 0.0f;
                for (std::size_t c = 0; c < channels_; ++c) sum += v[c];
                out[m] = sum / static_cast<float>(channels_);
            }
        }
    }

    // The final short frame (still divided by the channel count), or silence past the end.
    float short_or_silent(std::int64_t frame) const {
        if (frame < 0 || static_cast<std::size_t>(frame) != full_ || full_ == count_) return 0.0f;
        float sum = 0.0f;
        for (std::size_t i = full_ * channels_; i < values_.size(); ++i) sum += values_[i];
        return sum / static_cast<float>(channels_);
    }

    std::span<const float> values_;
    std::size_t channels_, full_, count_;
};

// A vector of `n` zeros. A long recording needs tens of megabytes of fresh pages, and
// faulting them in 4 KB at a time costs more than the filtering: where the kernel hands
// out huge pages on request, ask for them.
std::vector<float> fresh_vector(std::size_t n) {
    std::vector<float> v;
    v.reserve(n);
#ifdef __linux__
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(v.data()) + huge - 1) & ~(huge - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(v.data() + n) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    v.resize(n);
    return v;
}

class Plan {
public:
    Plan(std::uint32_t rate, SimdLevel level)
        : rate_(rate), dot_(dot_for(level)), tile_(tile_for(level)), deal_(deal_for(level)) {
        const double ratio = static_cast<double>(kTargetRate) / rate;
        SincTable table(cutoff_for(ratio));
        const std::uint32_t g = std::gcd(rate, kTargetRate);
        if (kTargetRate / g <= kMaxFilterPositions && rate / g <= kMaxStreams) {
            // Output p sits (p * rate) % 16000 / 16000 of an input frame past its last tap.
            plan_tiles(rate / g, kTargetRate / g, [&](std::size_t p, int k) {
                return table_tap(table, k, table_point(p * rate % kTargetRate));
            });
        } else {
            phases_.assign((kOversampling + 1) * kSincLength, 0.0f);
            for (int p = 0; p <= kOversampling; ++p)
                for (int k = 0; k < kSincLength; ++k)
                    phases_[p * kSincLength + k] = static_cast<float>(table(k * kOversampling + p));
        }
    }

    bool tiled() const { return period_ > 0; }

    // Output frames [from, to) when tiled().
    void run_tiles(const Frames& in, float* out, std::size_t from, std::size_t to) const {
        const std::size_t width = static_cast<std::size_t>(tile_.width);
        const std::size_t per_block = width * tiles_per_block_;
        const std::size_t group = static_cast<std::size_t>(tile_.phases);
        std::vector<float> block(step_ * block_width_), tile(width * group);
        for (std::size_t i0 = from / period_; i0 * period_ < to; i0 += per_block) {
            // Stream r holds input frames first + r, first + r + step_, ...: the frames
            // that one tap of consecutive outputs of one phase reads.
            const std::int64_t first = static_cast<std::int64_t>(i0 * step_) - (kSincLength - 1);
            if (!in.deal(deal_, first, step_, block_width_, block.data()))
                for (std::size_t r = 0; r < step_; ++r)
                    in.gather(first + static_cast<std::int64_t>(r), step_, block_width_,
                              block.data() + r * block_width_);
            for (std::size_t i = i0; i < i0 + per_block && i * period_ < to; i += width) {
                const float* x = block.data() + (i - i0);
                const std::size_t j0 = i * period_;
                const bool whole = j0 >= from && j0 + width * period_ <= to;
                for (std::size_t p = 0; p < period_; p += group) {
                    tile_.run(x, taps_.data() + p * group_length_, reads_.data() + first_frame_[p],
                              static_cast<int>(group_length_), tile.data());
                    for (std::size_t g = 0; g < group; ++g) {
                        float* o = out + j0 + p + g;
                        const float* y = tile.data() + g * width;
                        if (whole) {
                            for (std::size_t t = 0; t < width; ++t) o[t * period_] = y[t];
                            continue;
                        }
                        for (std::size_t t = 0, j = j0 + p + g; t < width; ++t, j += period_)
                            if (j >= from && j < to) out[j] = y[t];
                    }
                }
            }
        }
    }

    // Output frames [from, to) when not tiled(), from `mono` whose first kSincLength - 1
    // frames are preceded by `head` (zeros then the start of the input).
    void run_blended(std::span<const float> mono, std::span<const float> head, float* out,
                     std::size_t from, std::size_t to) const {
        for (std::size_t j = from; j < to; ++j) {
            const std::uint64_t num = static_cast<std::uint64_t>(j) * rate_;
            const std::uint64_t n0 = num / kTargetRate;
            const float* x =
                n0 >= kSincLength - 1 ? mono.data() + (n0 - (kSincLength - 1)) : head.data() + n0;
            const TablePoint at = table_point(num % kTargetRate);
            const float a = dot_(x, phase(at.index));
            if (at.weight == 0.0) {
                out[j] = a;
                continue;
            }
            const float b = dot_(x, phase(at.index + 1));
            out[j] = static_cast<float>(a * (1.0 - at.weight) + b * at.weight);
        }
    }

private:
    // Input floats per block: each block is gathered once and read by every phase, so it
    // is sized to stay in the L1/L2 caches.
    static constexpr std::size_t kBlockFloats = 8192;

    // Output j = p + period * i (phase p) reads input frames from step * i + first_frame_[p]
    // - 255 on. With the input split into `step` streams, consecutive outputs of one phase
    // read consecutive floats of a stream at every tap. Phases go in groups (the tile
    // kernel's) that share their loads, so the period is multiplied up to a multiple of
    // the group (outputs several periods apart share a filter too).
    template <typename Tap>
    void plan_tiles(std::uint32_t step, std::uint32_t period, Tap tap) {
        const auto group = static_cast<std::uint32_t>(tile_.phases);
        const std::uint32_t times = group / std::gcd(period, group);
        step_ = step * times;
        period_ = period * times;
        // The last phase of a group starts at most `spread` frames after the first.
        const std::size_t spread = ((group - 1) * step_ + period_ - 1) / period_;
        group_length_ = (kSincLength + spread + 1) / 2 * 2;
        const std::size_t width = static_cast<std::size_t>(tile_.width);
        tiles_per_block_ = std::max<std::size_t>(1, kBlockFloats / (step_ * width));
        // Where in the block frame s past the block's first frame sits.
        reads_.resize(step_ - 1 + group_length_);
        block_width_ = tiles_per_block_ * width + (reads_.size() - 1) / step_;
        for (std::size_t s = 0; s < reads_.size(); ++s)
            reads_[s] = static_cast<std::int32_t>((s % step_) * block_width_ + s / step_);
        first_frame_.resize(period_);
        for (std::size_t p = 0; p < period_; ++p) first_frame_[p] = p * step_ / period_;
        taps_.resize(period_ * group_length_);
        for (std::size_t p = 0; p < period_; p += group) {
            // Phase p + g's tap k reads the group's frame k + its lag behind phase p.
            const auto group_tap = [&](std::size_t g, std::size_t s) {
                const std::size_t lag = first_frame_[p + g] - first_frame_[p];
                if (s < lag || s - lag >= kSincLength) return 0.0f;
                return static_cast<float>(tap(p + g, static_cast<int>(s - lag)));
            };
            float* visit = taps_.data() + p * group_length_;
            for (std::size_t e = 0; e < group_length_ / 2; ++e)
                for (const std::size_t s : {e, group_length_ - 1 - e})
                    for (std::size_t g = 0; g < group; ++g) *visit++ = group_tap(g, s);
        }
    }

    const float* phase(int index) const { return phases_.data() + index * kSincLength; }

    std::uint32_t rate_;
    DotFn dot_;
    TileKernel tile_;
    DealFn deal_;
    // Tiled: one filter per distinct output position, `period_` of them.
    std::size_t step_ = 0, period_ = 0, group_length_ = 0, tiles_per_block_ = 0, block_width_ = 0;
    std::vector<float> taps_;
    std::vector<std::int32_t> reads_;
    std::vector<std::size_t> first_frame_;
    // Otherwise: the table's phases, two blended per output.
    std::vector<float, AlignedAllocator<float>> phases_;
};

// Runs job(from, to) over [0, frames) on up to `threads` threads.
template <typename Job>
void in_parts(std::size_t frames, unsigned threads, Job job) {
    const unsigned parts = std::max(
        1u, std::min<unsigned>(threads, static_cast<unsigned>(frames / kMinFramesPerThread)));
    const std::size_t step = (frames + parts - 1) / parts;
    std::vector<std::jthread> workers;
    for (unsigned i = 1; i < parts; ++i) {
        const std::size_t from = i * step, to = std::min(frames, from + step);
        workers.emplace_back([&job, from, to] { job(from, to); });
    }
    job(0, std::min(frames, step));
}

}  // namespace

double cutoff_for(double ratio) { return ratio >= 1.0 ? kCutoff : kCutoff * ratio; }

double sinc_kernel(double t, double cutoff) {
    if (std::abs(t) > kSincLength / 2.0) return 0.0;
    const double x = cutoff * t;
    const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    return cutoff * sinc * blackman_harris_squared(t);
}

std::vector<float> mix_and_resample_to_16k(std::span<const float> interleaved,
                                           std::uint16_t channels, std::uint32_t rate,
                                           SimdLevel level, unsigned threads) {
    if (rate == 0) throw std::invalid_argument("cannot resample from a sample rate of 0 Hz");
    if (rate == kTargetRate) return mix_to_mono(interleaved, channels);
    const Frames in(interleaved, channels);
    const std::size_t frames =
        static_cast<std::size_t>(static_cast<unsigned __int128>(in.count()) * kTargetRate / rate);
    if (frames == 0) return {};
    auto out = fresh_vector(frames);
    const Plan plan(rate, level);
    if (plan.tiled()) {
        in_parts(frames, threads, [&](std::size_t from, std::size_t to) {
            plan.run_tiles(in, out.data(), from, to);
        });
        return out;
    }
    std::vector<float> mixed;
    if (channels > 1) mixed = mix_to_mono(interleaved, channels);
    const std::span<const float> mono = channels > 1 ? mixed : interleaved;
    // Zeros before the first frame, then enough of the input for every output whose taps
    // reach before it.
    std::vector<float> head(kSincLength - 1, 0.0f);
    head.insert(head.end(), mono.begin(),
                mono.begin() + std::min<std::size_t>(mono.size(), kSincLength + 1));
    head.resize(2 * kSincLength + 1, 0.0f);
    in_parts(frames, threads, [&](std::size_t from, std::size_t to) {
        plan.run_blended(mono, head, out.data(), from, to);
    });
    return out;
}

std::vector<float> resample_to_16k(std::span<const float> mono, std::uint32_t rate, SimdLevel level,
                                   unsigned threads) {
    return mix_and_resample_to_16k(mono, 1, rate, level, threads);
}

std::vector<float> mix_to_mono(std::span<const float> interleaved, std::uint16_t channels) {
    const Frames in(interleaved, channels);
    auto mono = fresh_vector(in.count());
    in.gather(0, 1, mono.size(), mono.data());
    return mono;
}

const char* simd_name(SimdLevel level) {
    switch (level) {
        case SimdLevel::Avx512: return "avx512";
        case SimdLevel::Avx2: return "avx2";
        case SimdLevel::Sse: return "sse";
        case SimdLevel::Scalar: break;
    }
    return "scalar";
}

}  // namespace tarsel::voice
