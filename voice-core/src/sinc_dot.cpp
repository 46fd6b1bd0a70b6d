/*
 * Supplies the resampler's inner loops in several forms: a scalar version and x86 SSE, AVX2+FMA
 * and AVX-512 versions of a 256-tap dot product and of a multi-phase tile kernel, plus an AVX2
 * routine that mixes frames to mono while dealing them into rows. Each vector routine carries its
 * own target attribute, so the file builds without global instruction-set flags. The selectors
 * dot_for, tile_for and deal_for take the requested level, cap it at what detect_simd finds on
 * this processor, and return a function pointer, or for tiles a kernel with its width and phase
 * count.
 */
#include "sinc_dot.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Without this, only the scalar routines compile, and every selector returns its scalar choice or
// null.
#define TARSEL_X86 1
#endif

namespace tarsel::voice {
namespace {

// The loop steps by 4, so kSincLength must be a multiple of 4; with 256 that makes 64 iterations,
// and the four sums are added in pairs at the end.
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

// Each visit e takes four taps: taps[0] and taps[1] for phases a and b at the low frame at[e],
// then taps[2] and taps[3] at the high frame at[n - 1 - e]. For n = 4, visit 0 pairs frames 0 and
// 3 and visit 1 pairs frames 1 and 2; n / 2 visits reach every frame only because n is even.
void tile_scalar(const float* x, const float* taps, const std::int32_t* at, int n, float* out) {
    constexpr int width = 8;
    float a[width] = {}, b[width] = {};
    for (int e = 0; e < n / 2; ++e, taps += 4) {
        const float* lo = x + at[e];
        const float* hi = x + at[n - 1 - e];
        for (int t = 0; t < width; ++t) {
            a[t] += taps[0] * lo[t];
            b[t] += taps[1] * lo[t];
        }
        for (int t = 0; t < width; ++t) {
            a[t] += taps[2] * hi[t];
            b[t] += taps[3] * hi[t];
        }
    }
    // Phase a's eight outputs come first, then phase b's, which is the layout the vector kernels
    // also store.
    for (int t = 0; t < width; ++t) {
        out[t] = a[t];
        out[width + t] = b[t];
    }
}

#ifdef TARSEL_X86
// Taps are read with aligned loads, so they must be 16-byte aligned; x may be at any address. Each
// iteration covers 16 floats, so there are 16 iterations.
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
    // movehl adds lanes 2 and 3 onto lanes 0 and 1, and the shuffle then brings lane 1 down to
    // lane 0, leaving the total in lane 0.
    const __m128 hi = _mm_movehl_ps(s, s);
    const __m128 p = _mm_add_ps(s, hi);
    return _mm_cvtss_f32(_mm_add_ss(p, _mm_shuffle_ps(p, p, 1)));
}

// The aligned 256-bit tap loads need 32-byte aligned taps. The sums are added in a different order
// from dot_scalar, so results may differ in the last bits.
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
    // Folds the upper 128 bits onto the lower half, after which the reduction matches dot_sse.
    __m128 v = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
    v = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(v, _mm_shuffle_ps(v, v, 1)));
}

// Works on 16 outputs per phase as four vectors, so each frame offset in `at` must leave 16
// readable floats, and `out` receives 32 floats.
__attribute__((target("sse2"))) void tile_sse(const float* x, const float* taps,
                                              const std::int32_t* at, int n, float* out) {
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (int e = 0; e < n / 2; ++e, taps += 4) {
        const float* ends[2] = {x + at[e], x + at[n - 1 - e]};
#pragma GCC unroll 2
        for (int end = 0; end < 2; ++end) {
            const float* in = ends[end];
            // For end 0 this takes taps[0] and taps[1] (the low-end taps of both phases), and for
            // end 1 it takes taps[2] and taps[3].
            const __m128 ha = _mm_set1_ps(taps[2 * end]), hb = _mm_set1_ps(taps[2 * end + 1]);
            const __m128 x0 = _mm_loadu_ps(in), x1 = _mm_loadu_ps(in + 4),
                         x2 = _mm_loadu_ps(in + 8), x3 = _mm_loadu_ps(in + 12);
            a0 = _mm_add_ps(a0, _mm_mul_ps(ha, x0));
            a1 = _mm_add_ps(a1, _mm_mul_ps(ha, x1));
            a2 = _mm_add_ps(a2, _mm_mul_ps(ha, x2));
            a3 = _mm_add_ps(a3, _mm_mul_ps(ha, x3));
            b0 = _mm_add_ps(b0, _mm_mul_ps(hb, x0));
            b1 = _mm_add_ps(b1, _mm_mul_ps(hb, x1));
            b2 = _mm_add_ps(b2, _mm_mul_ps(hb, x2));
            b3 = _mm_add_ps(b3, _mm_mul_ps(hb, x3));
        }
    }
    _mm_storeu_ps(out, a0);
    _mm_storeu_ps(out + 4, a1);
    _mm_storeu_ps(out + 8, a2);
    _mm_storeu_ps(out + 12, a3);
    _mm_storeu_ps(out + 16, b0);
    _mm_storeu_ps(out + 20, b1);
    _mm_storeu_ps(out + 24, b2);
    _mm_storeu_ps(out + 28, b3);
}

// Eight running sums cover the FMA latency; each input vector loaded feeds two FMAs, so
// the loads (the limit, not the FMAs, with one phase) drop to under one per FMA.
__attribute__((target("avx2,fma"))) void tile_avx2(const float* x, const float* taps,
                                                   const std::int32_t* at, int n, float* out) {
    // Each phase has 32 outputs, so every frame offset needs 32 readable floats and `out` takes
    // 64.
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (int e = 0; e < n / 2; ++e, taps += 4) {
        const float* ends[2] = {x + at[e], x + at[n - 1 - e]};
#pragma GCC unroll 2
        for (int end = 0; end < 2; ++end) {
            const float* in = ends[end];
            const __m256 ha = _mm256_broadcast_ss(taps + 2 * end);
            const __m256 hb = _mm256_broadcast_ss(taps + 2 * end + 1);
            const __m256 x0 = _mm256_loadu_ps(in), x1 = _mm256_loadu_ps(in + 8),
                         x2 = _mm256_loadu_ps(in + 16), x3 = _mm256_loadu_ps(in + 24);
            a0 = _mm256_fmadd_ps(ha, x0, a0);
            a1 = _mm256_fmadd_ps(ha, x1, a1);
            a2 = _mm256_fmadd_ps(ha, x2, a2);
            a3 = _mm256_fmadd_ps(ha, x3, a3);
            b0 = _mm256_fmadd_ps(hb, x0, b0);
            b1 = _mm256_fmadd_ps(hb, x1, b1);
            b2 = _mm256_fmadd_ps(hb, x2, b2);
            b3 = _mm256_fmadd_ps(hb, x3, b3);
        }
    }
    _mm256_storeu_ps(out, a0);
    _mm256_storeu_ps(out + 8, a1);
    _mm256_storeu_ps(out + 16, a2);
    _mm256_storeu_ps(out + 24, a3);
    _mm256_storeu_ps(out + 32, b0);
    _mm256_storeu_ps(out + 40, b1);
    _mm256_storeu_ps(out + 48, b2);
    _mm256_storeu_ps(out + 56, b3);
}

// As tile_avx2, sixteen lanes wide and four phases at a time: two vectors per phase keep
// a tile's input (32 floats from each of some 260 streams) within the L1 cache even when
// the streams are many.
__attribute__((target("avx512f"))) void tile_avx512(const float* x, const float* taps,
                                                    const std::int32_t* at, int n, float* out) {
    // Four phases of 32 outputs each: every visit uses eight taps, four for the low end and then
    // four for the high end, and `out` takes 128 floats in phase order a, b, c, d.
    __m512 a0 = _mm512_setzero_ps(), a1 = a0, b0 = a0, b1 = a0, c0 = a0, c1 = a0, d0 = a0, d1 = a0;
    for (int e = 0; e < n / 2; ++e, taps += 8) {
        const float* ends[2] = {x + at[e], x + at[n - 1 - e]};
#pragma GCC unroll 2
        for (int end = 0; end < 2; ++end) {
            const float* in = ends[end];
            const float* h = taps + 4 * end;
            const __m512 x0 = _mm512_loadu_ps(in), x1 = _mm512_loadu_ps(in + 16);
            const __m512 ha = _mm512_set1_ps(h[0]), hb = _mm512_set1_ps(h[1]),
                         hc = _mm512_set1_ps(h[2]), hd = _mm512_set1_ps(h[3]);
            a0 = _mm512_fmadd_ps(ha, x0, a0);
            a1 = _mm512_fmadd_ps(ha, x1, a1);
            b0 = _mm512_fmadd_ps(hb, x0, b0);
            b1 = _mm512_fmadd_ps(hb, x1, b1);
            c0 = _mm512_fmadd_ps(hc, x0, c0);
            c1 = _mm512_fmadd_ps(hc, x1, c1);
            d0 = _mm512_fmadd_ps(hd, x0, d0);
            d1 = _mm512_fmadd_ps(hd, x1, d1);
        }
    }
    _mm512_storeu_ps(out, a0);
    _mm512_storeu_ps(out + 16, a1);
    _mm512_storeu_ps(out + 32, b0);
    _mm512_storeu_ps(out + 48, b1);
    _mm512_storeu_ps(out + 64, c0);
    _mm512_storeu_ps(out + 80, c1);
    _mm512_storeu_ps(out + 96, d0);
    _mm512_storeu_ps(out + 112, d1);
}

// Eight frames from `f` on, mixed to mono: (left + right) * 0.5 for stereo.
__attribute__((target("avx2"))) __m256 mono8(const float* f, std::size_t channels) {
    // The stereo path reads 16 consecutive floats as eight left and right pairs.
    if (channels == 1) return _mm256_loadu_ps(f);
    // hadd pairs within 128-bit lanes: frames 0 1 4 5 | 2 3 6 7, put back in order.
    const __m256 sums = _mm256_hadd_ps(_mm256_loadu_ps(f), _mm256_loadu_ps(f + 8));
    // Control 0xd8 selects 64-bit chunks 0, 2, 1, 3, which turns the hadd order f0f1 f4f5 | f2f3
    // f6f7 back into f0 to f7. Multiplying by 0.5 gives exactly the rounding of (left + right) *
    // 0.5f in `one`.
    return _mm256_mul_ps(_mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(sums), 0xd8)),
                         _mm256_set1_ps(0.5f));
}

// Eight rows of eight frames at a time, transposed in registers: the input is read in
// order, and each row written eight floats at a time.
__attribute__((target("avx2"))) void deal_avx2(const float* frames, std::size_t channels,
                                               std::size_t streams, std::size_t width,
                                               float* rows) {
    // Row r, column m is frame r + streams * m. For example, with streams = 3, row 1, column 2 is
    // frame 7, which begins at float 7 * channels.
    const auto frame = [&](std::size_t r, std::size_t m) {
        return frames + (r + streams * m) * channels;
    };
    const auto one = [&](std::size_t r, std::size_t m) {
        const float* f = frame(r, m);
        // Scalar path for the rows and columns that do not fill an 8 by 8 block; it rounds the
        // same way as mono8.
        rows[r * width + m] = channels == 1 ? f[0] : (f[0] + f[1]) * 0.5f;
    };
    // Rounds down to whole blocks of eight. With streams = 13, r8 is 8, so rows 8 to 12 go through
    // `one`.
    const std::size_t r8 = streams / 8 * 8, m8 = width / 8 * 8;
    for (std::size_t m = 0; m < m8; m += 8) {
        for (std::size_t r = 0; r < r8; r += 8) {
            __m256 v[8];
            // v[i] holds rows r to r + 7 at column m + i, because those rows are consecutive
            // frames.
            for (int i = 0; i < 8; ++i) v[i] = mono8(frame(r, m + i), channels);
            // This is an 8 by 8 register transpose. The unpacks interleave pairs of rows, and the
            // shuffles gather groups of four within each 128-bit half.
            const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]),
                         t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]),
                         t4 = _mm256_unpacklo_ps(v[4], v[5]), t5 = _mm256_unpackhi_ps(v[4], v[5]),
                         t6 = _mm256_unpacklo_ps(v[6], v[7]), t7 = _mm256_unpackhi_ps(v[6], v[7]);
            const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xee),
                         u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xee),
                         u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xee),
                         u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xee);
            // Control 0x20 joins the low halves, giving rows r to r + 3, and 0x31 joins the high
            // halves, giving rows r + 4 to r + 7. After this, c[j] holds row r + j, columns m to m
            // + 7.
            const __m256 c[8] = {
                _mm256_permute2f128_ps(u0, u4, 0x20), _mm256_permute2f128_ps(u1, u5, 0x20),
                _mm256_permute2f128_ps(u2, u6, 0x20), _mm256_permute2f128_ps(u3, u7, 0x20),
                _mm256_permute2f128_ps(u0, u4, 0x31), _mm256_permute2f128_ps(u1, u5, 0x31),
                _mm256_permute2f128_ps(u2, u6, 0x31), _mm256_permute2f128_ps(u3, u7, 0x31)};
            for (int i = 0; i < 8; ++i) _mm256_storeu_ps(rows + (r + i) * width + m, c[i]);
        }
        // These are the leftover rows of this column block, handled one frame at a time.
        for (std::size_t r = r8; r < streams; ++r)
            for (std::size_t i = 0; i < 8; ++i) one(r, m + i);
    }
    // These are the leftover columns, handled for every row.
    for (std::size_t m = m8; m < width; ++m)
        for (std::size_t r = 0; r < streams; ++r) one(r, m);
}
#endif

}  // namespace

SimdLevel detect_simd() {
#ifdef TARSEL_X86
    // The cpu_init call makes the feature checks valid even when this runs before static
    // constructors.
    __builtin_cpu_init();
    // Avx512 is reported only together with AVX2 and FMA, so the levels form a strict ladder.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return __builtin_cpu_supports("avx512f") ? SimdLevel::Avx512 : SimdLevel::Avx2;
    if (__builtin_cpu_supports("sse2")) return SimdLevel::Sse;
#endif
    return SimdLevel::Scalar;
}

DotFn dot_for(SimdLevel level) {
#ifdef TARSEL_X86
    // Never more than the processor runs, whatever was asked.
    const SimdLevel best = detect_simd();
    // The dot product gains nothing from wider vectors: AVX-512 machines use AVX2 for it.
    if (level >= SimdLevel::Avx2 && best >= SimdLevel::Avx2) return dot_avx2;
    // The comparisons depend on the enum order Scalar < Sse < Avx2 < Avx512. For example,
    // requesting Avx512 on an AVX2 machine gives dot_avx2, and requesting Sse on any vector
    // machine gives dot_sse.
    if (level != SimdLevel::Scalar && best != SimdLevel::Scalar) return dot_sse;
#else
    (void)level;
#endif
    return dot_scalar;
}

TileKernel tile_for(SimdLevel level) {
#ifdef TARSEL_X86
    const SimdLevel best = detect_simd();
    // Only an explicit Avx512 request gets this kernel. An Avx2 request on an AVX-512 machine
    // falls to the next line and gets {tile_avx2, 32, 2}.
    if (level == SimdLevel::Avx512 && best == SimdLevel::Avx512) return {tile_avx512, 32, 4};
    if (level >= SimdLevel::Avx2 && best >= SimdLevel::Avx2) return {tile_avx2, 32, 2};
    if (level != SimdLevel::Scalar && best != SimdLevel::Scalar) return {tile_sse, 16, 2};
#else
    (void)level;
#endif
    return {tile_scalar, 8, 2};
}

// Callers must handle the null returned below AVX2. The AVX2 level that detect_simd reports also
// implies FMA, although this routine does not use FMA.
DealFn deal_for(SimdLevel level) {
#ifdef TARSEL_X86
    if (level >= SimdLevel::Avx2 && detect_simd() >= SimdLevel::Avx2) return deal_avx2;
#else
    (void)level;
#endif
    return nullptr;
}

}  // namespace tarsel::voice
