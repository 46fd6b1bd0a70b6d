#pragma once
// The inner loop of the resampler: a 256-tap dot product, in the widest vector unit the
// processor has.
#include <cstddef>
#include <new>

#include "resampler.hpp"

namespace tarsel::voice {

// x: 256 input samples (any alignment); taps: 256 filter taps, 32-byte aligned.
using DotFn = float (*)(const float* x, const float* taps);
DotFn dot_for(SimdLevel level);
// Four outputs that share one filter phase: each tap is loaded once for all four.
using Dot4Fn = void (*)(const float* const x[4], const float* taps, float out[4]);
Dot4Fn dot4_for(SimdLevel level);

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
