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

// One filter phase over a tile of consecutive outputs that share it. The input sits in
// `x` so that output t's tap k reads x[at[k] + t]: one broadcast tap then serves a whole
// vector of outputs, with no horizontal sum at the end. `taps` holds the phase in the
// order it is summed: k = 0, 255, 1, 254, ... Two running sums, one per half, each adding
// from the tail towards the centre, so the large taps come last and round the least.
using TileFn = void (*)(const float* x, const float* taps, const std::int32_t* at, float* out);
struct TileKernel {
    TileFn run;
    int width;  // outputs per tile
};
TileKernel tile_for(SimdLevel level);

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
