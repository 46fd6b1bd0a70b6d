#pragma once
// Band-limited sinc resampling of a whole recording to 16 kHz mono in one pass.
//
// The filter: 256 taps of a windowed sinc (Blackman-Harris squared), tabulated 256 times
// per input sample and read between table points by linear interpolation; the cutoff is
// 0.95 of the lower of the two Nyquist frequencies. Output frame j sits at input position
// j * rate / 16000, delayed by half the filter (128 input frames); nothing is padded or
// trimmed, so the output holds floor(frames * 16000 / rate) frames.
//
// When 16000 / rate is L / M in lowest terms with L up to 2048 and M up to 16384 (all
// the usual rates), there are L distinct output positions, each with its own filter
// computed once; outputs L apart share a filter and read input M frames further on. The
// input is gathered block by block into M streams (frames r, r + M, r + 2M, ...), so one
// tap of consecutive outputs that share a filter reads consecutive floats: the tap is
// broadcast over a vector of outputs, with no horizontal sums, and two or four filters
// run together so every input load feeds as many FMAs. Each output adds its taps from
// both ends inwards, the large centre taps last, which rounds the least. Several channels
// are mixed while gathering, so no mono copy of the whole recording is made. Other rates
// blend two table phases per output, each a 256-tap dot product. The vector unit
// (AVX-512, AVX2+FMA, SSE, or none) is chosen at run time.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarsel::voice {

inline constexpr std::uint32_t kTargetRate = 16000;
inline constexpr int kSincLength = 256;
inline constexpr int kOversampling = 256;
inline constexpr double kCutoff = 0.95;

enum class SimdLevel { Scalar, Sse, Avx2, Avx512 };

// The best level this processor runs.
SimdLevel detect_simd();
const char* simd_name(SimdLevel level);

// Cutoff as a fraction of the input Nyquist frequency, for output/input ratio `ratio`.
double cutoff_for(double ratio);

// The windowed sinc at offset t (input samples) from the centre, for `cutoff`.
double sinc_kernel(double t, double cutoff);

// Throws std::invalid_argument (its text is the command's failure) for a zero rate.
// `threads` > 1 splits long recordings between threads.
std::vector<float> resample_to_16k(std::span<const float> mono, std::uint32_t rate,
                                   SimdLevel level = detect_simd(), unsigned threads = 1);

// The same from interleaved frames, mixed as mix_to_mono does but without its copy.
std::vector<float> mix_and_resample_to_16k(std::span<const float> interleaved,
                                           std::uint16_t channels, std::uint32_t rate,
                                           SimdLevel level = detect_simd(), unsigned threads = 1);

// Averages each group of `channels` interleaved values (a final short group is still
// divided by `channels`); one channel is returned as is.
std::vector<float> mix_to_mono(std::span<const float> interleaved, std::uint16_t channels);

}  // namespace tarsel::voice
