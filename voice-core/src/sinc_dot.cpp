#include "sinc_dot.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARSEL_X86 1
#endif

namespace tarsel::voice {
namespace {

float dot_scalar(const float* x, const float* taps) {
    // Four running sums, like the vector versions, so rounding stays comparable.
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int k = 0; k < kSincLength; k += 4) {
        s0 += x[k] * taps[k];
        s1 += x[k + 1] * taps[k + 1];
        s2 += x[k + 2] * taps[k + 2];
        s3 += x[k + 3] * taps[k + 3];
    }
    return (s0 + s1) + (s2 + s3);
}

void dot4_scalar(const float* const x[4], const float* taps, float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = dot_scalar(x[i], taps);
}

#ifdef TARSEL_X86
__attribute__((target("sse2"))) float dot_sse(const float* x, const float* taps) {
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(),
           a3 = _mm_setzero_ps();
    for (int k = 0; k < kSincLength; k += 16) {
        a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(x + k), _mm_load_ps(taps + k)));
        a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(x + k + 4), _mm_load_ps(taps + k + 4)));
        a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(x + k + 8), _mm_load_ps(taps + k + 8)));
        a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(x + k + 12), _mm_load_ps(taps + k + 12)));
    }
    const __m128 s = _mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3));
    const __m128 hi = _mm_movehl_ps(s, s);
    const __m128 p = _mm_add_ps(s, hi);
    return _mm_cvtss_f32(_mm_add_ss(p, _mm_shuffle_ps(p, p, 1)));
}

__attribute__((target("avx2,fma"))) float dot_avx2(const float* x, const float* taps) {
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(),
           a3 = _mm256_setzero_ps();
    for (int k = 0; k < kSincLength; k += 32) {
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(x + k), _mm256_load_ps(taps + k), a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(x + k + 8), _mm256_load_ps(taps + k + 8), a1);
        a2 = _mm256_fmadd_ps(_mm256_loadu_ps(x + k + 16), _mm256_load_ps(taps + k + 16), a2);
        a3 = _mm256_fmadd_ps(_mm256_loadu_ps(x + k + 24), _mm256_load_ps(taps + k + 24), a3);
    }
    const __m256 s = _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
    __m128 v = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
    v = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(v, _mm_shuffle_ps(v, v, 1)));
}

__attribute__((target("sse2"))) void dot4_sse(const float* const x[4], const float* taps,
                                              float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = dot_sse(x[i], taps);
}

__attribute__((target("avx2,fma"))) float hsum(__m256 s) {
    __m128 v = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
    v = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(v, _mm_shuffle_ps(v, v, 1)));
}

__attribute__((target("avx2,fma"))) void dot4_avx2(const float* const x[4], const float* taps,
                                                   float out[4]) {
    // Two running sums per output keep the FMA units busy without running out of registers.
    __m256 a[4][2];
    for (auto& acc : a) acc[0] = acc[1] = _mm256_setzero_ps();
    for (int k = 0; k < kSincLength; k += 16) {
        const __m256 t0 = _mm256_load_ps(taps + k);
        const __m256 t1 = _mm256_load_ps(taps + k + 8);
        for (int i = 0; i < 4; ++i) {
            a[i][0] = _mm256_fmadd_ps(_mm256_loadu_ps(x[i] + k), t0, a[i][0]);
            a[i][1] = _mm256_fmadd_ps(_mm256_loadu_ps(x[i] + k + 8), t1, a[i][1]);
        }
    }
    for (int i = 0; i < 4; ++i) out[i] = hsum(_mm256_add_ps(a[i][0], a[i][1]));
}
#endif

}  // namespace

SimdLevel detect_simd() {
#ifdef TARSEL_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return SimdLevel::Avx2;
    if (__builtin_cpu_supports("sse2")) return SimdLevel::Sse;
#endif
    return SimdLevel::Scalar;
}

DotFn dot_for(SimdLevel level) {
#ifdef TARSEL_X86
    // Never more than the processor runs, whatever was asked.
    const SimdLevel best = detect_simd();
    if (level == SimdLevel::Avx2 && best == SimdLevel::Avx2) return dot_avx2;
    if (level != SimdLevel::Scalar && best != SimdLevel::Scalar) return dot_sse;
#else
    (void)level;
#endif
    return dot_scalar;
}

Dot4Fn dot4_for(SimdLevel level) {
#ifdef TARSEL_X86
    const SimdLevel best = detect_simd();
    if (level == SimdLevel::Avx2 && best == SimdLevel::Avx2) return dot4_avx2;
    if (level != SimdLevel::Scalar && best != SimdLevel::Scalar) return dot4_sse;
#else
    (void)level;
#endif
    return dot4_scalar;
}

}  // namespace tarsel::voice
