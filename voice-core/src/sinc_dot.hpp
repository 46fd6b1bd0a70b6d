#pragma once
// The inner loops of the resampler, in the widest vector unit the processor has.
#include <cstddef>
#include <cstdint>
#include <new>

#include "resampler.hpp"

namespace tarsel::voice {

// x: 256 input samples (any alignment); taps: 256 filter taps, 32-byte aligned.
using DotFn = float (*)(const float* x, const float* taps);
DotFn dot_for(SimdLevel level);

// A group of filter phases (two or four) over a tile of `width` consecutive outputs each.
// The input sits in `x` so that output t of any phase of the group reads frame s (counted
// from the first frame the group reads) at x[at[s] + t]: one load then serves every phase,
// and one broadcast tap a whole vector of outputs, with no horizontal sum at the end. The
// group reads frames 0 .. n - 1 (n even), visited from both ends inwards, so each output
// adds its small tail taps first and its large centre taps last, which rounds the least.
// `taps` holds, per visit, each phase's tap at the low end, then at the high end (zero
// where a phase does not reach). `out` receives the phases' tiles one after another.
using TileFn = void (*)(const float* x, const float* taps, const std::int32_t* at, int n,
                        float* out);
struct TileKernel {
    TileFn run;
    int width;   // outputs per phase per tile
    int phases;  // phases per group
};
TileKernel tile_for(SimdLevel level);

// Mono or stereo frames dealt round `streams` rows of `width`: frame r + streams * m of
// `frames` (interleaved, `channels` values each, every one present) goes, averaged, to
// rows[r * width + m], exactly as (left + right) * 0.5f. Null where the processor has no
// fast way to do it.
using DealFn = void (*)(const float* frames, std::size_t channels, std::size_t streams,
                        std::size_t width, float* rows);
DealFn deal_for(SimdLevel level);

template <typename T>
struct AlignedAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlign{32};
    AlignedAllocator() = default;
    template <typename U>
    AlignedAllocator(const AlignedAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, kAlign); }
    template <typename U>
    bool operator==(const AlignedAllocator<U>&) const { return true; }
};

}  // namespace tarsel::voice
