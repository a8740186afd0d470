#include "platform/display/BlitConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <libyuv.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {
namespace {

inline std::uint32_t Clamp8(int value) {
  return static_cast<std::uint32_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

inline std::uint32_t Pack(int luma, int red, int green, int blue) {
  return (Clamp8((luma + red) >> 8) << 16) | (Clamp8((luma + green) >> 8) << 8) |
         Clamp8((luma + blue) >> 8);
}

// Source coordinate of destination coordinate `at` (relative to the start of
// the destination span) when `sourceSpan` units are stretched onto
// `destinationSpan` units: the source unit under the destination unit's
// centre.
inline int SourceOf(long long at, long long sourceSpan, long long destinationSpan) {
  return static_cast<int>(((2 * at + 1) * sourceSpan) / (2 * destinationSpan));
}

// libyuv writes an opaque alpha in the top byte; window pixels keep it
// clear.
__attribute__((optimize("O3"))) void ClearTopBytes(std::uint32_t* line, int span) {
  for (int i = 0; i < span; ++i) line[i] &= 0x00FFFFFFu;
}

__attribute__((optimize("O3"))) void GatherSpan(std::uint32_t* line,
                                                const std::uint32_t* converted,
                                                const int* columns, int span) {
  for (int i = 0; i < span; ++i) line[i] = converted[columns[i]];
}

#if defined(__x86_64__)
// Byte shuffles within each 16-byte lane of four UYVY pairs: each pixel's
// luma in both bytes of a 16-bit word (y * 257, the scale libyuv's
// coefficient expects), and each pixel's U, V bytes side by side.
alignas(32) constexpr std::uint8_t LUMA_WORDS[32] = {
    1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15,
    1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15};
alignas(32) constexpr std::uint8_t CHROMA_PAIRS[32] = {
    0, 2, 0, 2, 4, 6, 4, 6, 8, 10, 8, 10, 12, 14, 12, 14,
    0, 2, 0, 2, 4, 6, 4, 6, 8, 10, 8, 10, 12, 14, 12, 14};

__attribute__((target("avx2"), always_inline)) inline __m256i Load(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

// A channel's fixed-point sum to its value: 6 fraction bits, clamped to a
// byte as libyuv's pack to bytes does.
__attribute__((target("avx2"), always_inline)) inline __m256i Channel(__m256i sum) {
  return _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(sum, 6), _mm256_setzero_si256()),
                          _mm256_set1_epi16(255));
}

// Sixteen pixels (32 UYVY bytes) to sixteen window pixels (pixels 0-7 in
// `first`, 8-15 in `second`), step for step the fixed-point arithmetic of
// libyuv's AVX2 row with its BT.601 table: luma (y * 257 * scale) >> 16
// plus bias; each channel the signed chroma weights added or subtracted
// with saturation, shifted down 6 bits and clamped to 0..255. Only the
// result differs: a zero top byte.
__attribute__((target("avx2"), always_inline)) inline void ConvertBlockAvx2(__m256i block,
                                                                            __m256i& first,
                                                                            __m256i& second) {
  const libyuv::YuvConstants& table = libyuv::kYuvI601Constants;
  // Pixels 0-3 and 8-11 to the low lane, 4-7 and 12-15 to the high one, so
  // that interleaving the channels within each lane gives pixels in order.
  block = _mm256_permute4x64_epi64(block, 0xD8);
  const __m256i luma = _mm256_add_epi16(
      _mm256_mulhi_epu16(_mm256_shuffle_epi8(block, Load(LUMA_WORDS)), Load(table.kYToRgb)),
      Load(table.kYBiasToRgb));
  const __m256i chroma =
      _mm256_sub_epi8(_mm256_shuffle_epi8(block, Load(CHROMA_PAIRS)), _mm256_set1_epi8(-128));
  const __m256i blue = _mm256_srai_epi16(
      _mm256_adds_epi16(_mm256_maddubs_epi16(Load(table.kUVToB), chroma), luma), 6);
  const __m256i green = _mm256_srai_epi16(
      _mm256_subs_epi16(luma, _mm256_maddubs_epi16(Load(table.kUVToG), chroma)), 6);
  const __m256i red =
      Channel(_mm256_adds_epi16(_mm256_maddubs_epi16(Load(table.kUVToR), chroma), luma));
  // Blue and green packed to bytes (clamped as libyuv clamps) and
  // interleaved, red clamped in its word: the work shared between the
  // shuffle and arithmetic units.
  const __m256i packed = _mm256_packus_epi16(blue, green);
  const __m256i blueGreen = _mm256_unpacklo_epi8(packed, _mm256_unpackhi_epi64(packed, packed));
  first = _mm256_unpacklo_epi16(blueGreen, red);
  second = _mm256_unpackhi_epi16(blueGreen, red);
}

// `rows` rows converted, each stored COPIES times, `copyOffset` pixels
// apart (a row repeated below itself is written from the registers, not
// read back). The source may be video memory that the capture engine writes
// at the same moment (see ConvertUyvyScalar), so the race is not reported.
template <int COPIES>
__attribute__((target("avx2"), no_sanitize("thread"))) void ConvertRowsAvx2(
    const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb, int rgbStride, int pairs,
    int rows, std::ptrdiff_t copyOffset) {
  const int blocks = pairs / 8;
  const int rest = pairs % 8;
  // The last pairs (one 32-bit word each) go through a whole block, loaded
  // and stored under a mask, so they see the same arithmetic.
  const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i restMask = _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), index);
  const __m256i firstMask = _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * rest), index);
  const __m256i secondMask = _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * rest - 8), index);
  __m256i first, second;
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* in = uyvy + static_cast<std::ptrdiff_t>(row) * uyvyPitch;
    std::uint32_t* out = rgb + static_cast<std::ptrdiff_t>(row) * rgbStride;
    for (int i = 0; i < blocks; ++i, in += 32, out += 16) {
      ConvertBlockAvx2(Load(in), first, second);
      for (int copy = 0; copy < COPIES; ++copy) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + copy * copyOffset), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + copy * copyOffset + 8), second);
      }
    }
    if (rest > 0) {
      ConvertBlockAvx2(_mm256_maskload_epi32(reinterpret_cast<const int*>(in), restMask), first,
                       second);
      for (int copy = 0; copy < COPIES; ++copy) {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + copy * copyOffset), firstMask, first);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + copy * copyOffset + 8), secondMask,
                               second);
      }
    }
  }
}

// The AVX-512 form: 32 pixels (64 UYVY bytes) per block, the same
// arithmetic on the same 16-byte lanes of four pairs.
__attribute__((target("avx512bw"), always_inline)) inline __m512i Channel512(__m512i sum) {
  return _mm512_min_epi16(_mm512_max_epi16(_mm512_srai_epi16(sum, 6), _mm512_setzero_si512()),
                          _mm512_set1_epi16(255));
}

__attribute__((target("avx512bw"), always_inline)) inline __m512i Wide(const void* at) {
  // The zero-masked forms: the plain ones start from an undefined register,
  // which GCC 12 reports as uninitialised.
  return _mm512_maskz_broadcast_i64x4(0xFF, _mm256_loadu_si256(static_cast<const __m256i*>(at)));
}

__attribute__((target("avx512bw"), always_inline)) inline void ConvertBlockAvx512(
    __m512i block, __m512i& first, __m512i& second) {
  const libyuv::YuvConstants& table = libyuv::kYuvI601Constants;
  // Lane k gets pixels 4k..4k+3 and 16+4k..19+4k, so that interleaving the
  // channels within each lane gives pixels 0-15, then 16-31, in order.
  block = _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7), block);
  const __m512i luma = _mm512_add_epi16(
      _mm512_mulhi_epu16(_mm512_shuffle_epi8(block, Wide(LUMA_WORDS)), Wide(table.kYToRgb)),
      Wide(table.kYBiasToRgb));
  const __m512i chroma =
      _mm512_sub_epi8(_mm512_shuffle_epi8(block, Wide(CHROMA_PAIRS)), _mm512_set1_epi8(-128));
  const __m512i blue = _mm512_srai_epi16(
      _mm512_adds_epi16(_mm512_maddubs_epi16(Wide(table.kUVToB), chroma), luma), 6);
  const __m512i green = _mm512_srai_epi16(
      _mm512_subs_epi16(luma, _mm512_maddubs_epi16(Wide(table.kUVToG), chroma)), 6);
  const __m512i red =
      Channel512(_mm512_adds_epi16(_mm512_maddubs_epi16(Wide(table.kUVToR), chroma), luma));
  const __m512i packed = _mm512_packus_epi16(blue, green);
  const __m512i blueGreen = _mm512_unpacklo_epi8(packed, _mm512_maskz_unpackhi_epi64(0xFF, packed, packed));
  first = _mm512_unpacklo_epi16(blueGreen, red);
  second = _mm512_unpackhi_epi16(blueGreen, red);
}

template <int COPIES>
__attribute__((target("avx512bw"), no_sanitize("thread"))) void ConvertRowsAvx512(
    const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb, int rgbStride, int pairs,
    int rows, std::ptrdiff_t copyOffset) {
  const int blocks = pairs / 16;
  const int rest = pairs % 16;
  // The last pairs through a whole block under masks, as in the AVX2 form.
  const __mmask16 restMask = static_cast<__mmask16>((1u << rest) - 1);
  const __mmask16 firstMask = static_cast<__mmask16>(rest >= 8 ? 0xFFFFu : (1u << 2 * rest) - 1);
  const __mmask16 secondMask = static_cast<__mmask16>(rest >= 8 ? (1u << (2 * rest - 16)) - 1 : 0);
  __m512i first, second;
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* in = uyvy + static_cast<std::ptrdiff_t>(row) * uyvyPitch;
    std::uint32_t* out = rgb + static_cast<std::ptrdiff_t>(row) * rgbStride;
    for (int i = 0; i < blocks; ++i, in += 64, out += 32) {
      ConvertBlockAvx512(_mm512_loadu_si512(in), first, second);
      for (int copy = 0; copy < COPIES; ++copy) {
        _mm512_storeu_si512(out + copy * copyOffset, first);
        _mm512_storeu_si512(out + copy * copyOffset + 16, second);
      }
    }
    if (rest > 0) {
      ConvertBlockAvx512(_mm512_maskz_loadu_epi32(restMask, in), first, second);
      for (int copy = 0; copy < COPIES; ++copy) {
        _mm512_mask_storeu_epi32(out + copy * copyOffset, firstMask, first);
        _mm512_mask_storeu_epi32(out + copy * copyOffset + 16, secondMask, second);
      }
    }
  }
}

// GatherSpan for a stretch that widens: eight destination pixels whose
// source columns lie within eight converted pixels are one load and one
// in-register permute. `converted` must be readable 8 pixels past the last
// column used.
__attribute__((target("avx2"))) void GatherSpanAvx2(std::uint32_t* line,
                                                    const std::uint32_t* converted,
                                                    const int* columns, int span) {
  int i = 0;
  for (; i + 8 <= span; i += 8) {
    const int base = columns[i];
    if (columns[i + 7] - base < 8) {
      const __m256i pixels = Load(converted + base);
      const __m256i picks = _mm256_sub_epi32(Load(columns + i), _mm256_set1_epi32(base));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + i),
                          _mm256_permutevar8x32_epi32(pixels, picks));
    } else {
      for (int k = i; k < i + 8; ++k) line[k] = converted[columns[k]];
    }
  }
  for (; i < span; ++i) line[i] = converted[columns[i]];
}

// The widest form of the fused conversion this machine runs.
enum class Vector { NONE, AVX2, AVX512 };
Vector Widest() {
  static const Vector widest = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) return Vector::AVX512;
    if (__builtin_cpu_supports("avx2")) return Vector::AVX2;
    return Vector::NONE;
  }();
  return widest;
}

bool HasAvx2() { return Widest() != Vector::NONE; }

// `rows` rows converted, each stored `copies` (1 or 2) times, `copyOffset`
// pixels apart, by the widest form up to `limit`; false without AVX2.
bool ConvertRowsVector(Vector limit, const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb,
                       int rgbStride, int pairs, int rows, int copies, std::ptrdiff_t copyOffset) {
  const Vector use = std::min(limit, Widest());
  if (use == Vector::AVX512) {
    if (copies == 2)
      ConvertRowsAvx512<2>(uyvy, uyvyPitch, rgb, rgbStride, pairs, rows, copyOffset);
    else
      ConvertRowsAvx512<1>(uyvy, uyvyPitch, rgb, rgbStride, pairs, rows, 0);
    return true;
  }
  if (use == Vector::AVX2) {
    if (copies == 2)
      ConvertRowsAvx2<2>(uyvy, uyvyPitch, rgb, rgbStride, pairs, rows, copyOffset);
    else
      ConvertRowsAvx2<1>(uyvy, uyvyPitch, rgb, rgbStride, pairs, rows, 0);
    return true;
  }
  return false;
}
#endif

// One source row converted into `line` and into `again` below it; by the
// fused forms straight from the registers.
void ConvertTwice(const BlitScratch& scratch, const std::uint8_t* uyvy, std::uint32_t* line,
                  std::uint32_t* again, int pairs) {
#if defined(__x86_64__)
  const Vector limit = scratch.Convert == ConvertUyvyFused       ? Vector::AVX512
                       : scratch.Convert == ConvertUyvyFusedAvx2 ? Vector::AVX2
                                                                 : Vector::NONE;
  if (limit != Vector::NONE &&
      ConvertRowsVector(limit, uyvy, 0, line, 0, pairs, 1, 2, again - line))
    return;
#endif
  scratch.Convert(uyvy, 0, line, 0, pairs, 1);
  std::memcpy(again, line, static_cast<std::size_t>(pairs) * 2 * sizeof(std::uint32_t));
}

void Gather(std::uint32_t* line, const std::uint32_t* converted, const int* columns, int span) {
#if defined(__x86_64__)
  if (HasAvx2()) {
    GatherSpanAvx2(line, converted, columns, span);
    return;
  }
#endif
  GatherSpan(line, converted, columns, span);
}

}  // namespace

// Coefficients x 256 of BT.601 studio range: 298 = 255/219, 409, 100, 208
// and 516 the chroma weights scaled by 255/224. Every coefficient is within
// 0.002 of the exact one, so with the rounding constant the result is never
// more than one step from the exact rounded value.
//
// The source may be video memory that the capture engine writes at the same
// moment, as on the real board; a torn pixel is a picture fault the
// hardware shows too, not a memory fault, so the race is not reported.
__attribute__((no_sanitize("thread"), optimize("O3")))
void ConvertUyvyScalar(const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb, int rgbStride,
                       int pairs, int rows) {
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* in = uyvy + static_cast<std::ptrdiff_t>(row) * uyvyPitch;
    std::uint32_t* out = rgb + static_cast<std::ptrdiff_t>(row) * rgbStride;
    for (int i = 0; i < pairs; ++i, in += 4, out += 2) {
      const int u = in[0] - 128;
      const int v = in[2] - 128;
      const int red = 409 * v + 128;
      const int green = -100 * u - 208 * v + 128;
      const int blue = 516 * u + 128;
      const int luma0 = 298 * (in[1] - 16);
      const int luma1 = 298 * (in[3] - 16);
      out[0] = Pack(luma0, red, green, blue);
      out[1] = Pack(luma1, red, green, blue);
    }
  }
}

void ConvertUyvyLibrary(const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb, int rgbStride,
                        int pairs, int rows) {
  libyuv::UYVYToARGB(uyvy, uyvyPitch, reinterpret_cast<std::uint8_t*>(rgb), rgbStride * 4,
                     2 * pairs, rows);
  for (int row = 0; row < rows; ++row)
    ClearTopBytes(rgb + static_cast<std::ptrdiff_t>(row) * rgbStride, 2 * pairs);
}

void ConvertUyvyFused(const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb, int rgbStride,
                      int pairs, int rows) {
#if defined(__x86_64__)
  if (ConvertRowsVector(Vector::AVX512, uyvy, uyvyPitch, rgb, rgbStride, pairs, rows, 1, 0))
    return;
#endif
  ConvertUyvyLibrary(uyvy, uyvyPitch, rgb, rgbStride, pairs, rows);
}

void ConvertUyvyFusedAvx2(const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb,
                          int rgbStride, int pairs, int rows) {
#if defined(__x86_64__)
  if (ConvertRowsVector(Vector::AVX2, uyvy, uyvyPitch, rgb, rgbStride, pairs, rows, 1, 0)) return;
#endif
  ConvertUyvyLibrary(uyvy, uyvyPitch, rgb, rgbStride, pairs, rows);
}

std::uint32_t ReferenceUyvyToRgb(int y, int u, int v) {
  const double luma = 255.0 / 219.0 * (y - 16);
  const double cb = 255.0 / 224.0 * (u - 128);
  const double cr = 255.0 / 224.0 * (v - 128);
  const double kr = 0.299, kb = 0.114, kg = 1.0 - kr - kb;
  const double red = luma + 2.0 * (1.0 - kr) * cr;
  const double blue = luma + 2.0 * (1.0 - kb) * cb;
  const double green = luma - (2.0 * kb * (1.0 - kb) * cb + 2.0 * kr * (1.0 - kr) * cr) / kg;
  auto channel = [](double value) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(value), 0L, 255L));
  };
  return (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

bool StretchUyvyToRgb(const UyvyPicture& src, const RECT& srcRect, const RgbPicture& dest,
                      const RECT& destRect, const RECT& clip, BlitScratch& scratch) {
  const int srcWidth = srcRect.right - srcRect.left;
  const int srcHeight = srcRect.bottom - srcRect.top;
  const int destWidth = destRect.right - destRect.left;
  const int destHeight = destRect.bottom - destRect.top;
  if (srcWidth <= 0 || srcHeight <= 0 || destWidth <= 0 || destHeight <= 0) return false;
  if (srcRect.left < 0 || srcRect.top < 0 || srcRect.right > src.width ||
      srcRect.bottom > src.height)
    return false;

  const int left = std::max({destRect.left, clip.left, 0});
  const int top = std::max({destRect.top, clip.top, 0});
  const int right = std::min({destRect.right, clip.right, dest.width});
  const int bottom = std::min({destRect.bottom, clip.bottom, dest.height});
  if (left >= right || top >= bottom) return true;
  const int span = right - left;

  const int firstColumn = srcRect.left + SourceOf(left - destRect.left, srcWidth, destWidth);
  const int lastColumn = srcRect.left + SourceOf(right - 1 - destRect.left, srcWidth, destWidth);
  const int pairStart = firstColumn & ~1;
  const bool oneToOne = srcWidth == destWidth;
  if (!oneToOne) {
    // Column table, relative to the first converted pixel, which starts a
    // UYVY pair because chroma is shared by the two pixels of a pair. The
    // quotient and remainder of SourceOf's division are stepped from one
    // column to the next rather than divided out per column.
    scratch.Columns.resize(static_cast<std::size_t>(span));
    const long long divisor = 2LL * destWidth;
    const long long first = (2LL * (left - destRect.left) + 1) * srcWidth;
    const long long stepQuotient = 2LL * srcWidth / divisor;
    const long long stepRemainder = 2LL * srcWidth % divisor;
    long long quotient = first / divisor;
    long long remainder = first % divisor;
    for (int i = 0; i < span; ++i) {
      scratch.Columns[i] = static_cast<int>(srcRect.left + quotient - pairStart);
      quotient += stepQuotient;
      remainder += stepRemainder;
      if (remainder >= divisor) {
        remainder -= divisor;
        ++quotient;
      }
    }
  }
  const int pairs = lastColumn / 2 - pairStart / 2 + 1;
  const int firstRow = srcRect.top + SourceOf(top - destRect.top, srcHeight, destHeight);
  const std::uint8_t* sourceStart =
      src.bits + static_cast<std::ptrdiff_t>(firstRow) * src.pitch + 2 * pairStart;

  // The same picture size with whole pairs: one conversion straight into
  // the destination.
  if (oneToOne && srcHeight == destHeight && firstColumn == pairStart && span == 2 * pairs) {
    scratch.Convert(sourceStart, src.pitch, dest.bits + static_cast<std::ptrdiff_t>(top) * dest.stride + left,
                    dest.stride, pairs, bottom - top);
    return true;
  }

  // Otherwise each source row used is converted when first needed: where
  // the width is kept with whole pairs, straight into its first destination
  // row, else into a row that stays in the cache while it is placed;
  // repeated rows are copies of the first.
  const bool direct = oneToOne && firstColumn == pairStart && span == 2 * pairs;
  const int stride = 2 * pairs;
  // Eight pixels of slack past the row for the widening gather's loads.
  if (!direct) scratch.Rows.resize(static_cast<std::size_t>(stride) + 8);

  int previousRow = -1;
  std::uint32_t* previousLine = nullptr;
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* line = dest.bits + static_cast<std::ptrdiff_t>(y) * dest.stride + left;
    const int sourceRow = srcRect.top + SourceOf(y - destRect.top, srcHeight, destHeight);
    const std::uint8_t* sourceLine =
        src.bits + static_cast<std::ptrdiff_t>(sourceRow) * src.pitch + 2 * pairStart;
    if (sourceRow == previousRow) {
      std::memcpy(line, previousLine, static_cast<std::size_t>(span) * sizeof(std::uint32_t));
    } else if (direct && y + 1 < bottom &&
               srcRect.top + SourceOf(y + 1 - destRect.top, srcHeight, destHeight) == sourceRow) {
      std::uint32_t* next = line + dest.stride;
      ConvertTwice(scratch, sourceLine, line, next, pairs);
      ++y;
      line = next;
    } else if (direct) {
      scratch.Convert(sourceLine, src.pitch, line, stride, pairs, 1);
    } else {
      const std::uint32_t* converted = scratch.Rows.data();
      scratch.Convert(sourceLine, src.pitch, scratch.Rows.data(), stride, pairs, 1);
      if (oneToOne) {
        std::memcpy(line, converted + (firstColumn - pairStart),
                    static_cast<std::size_t>(span) * sizeof(std::uint32_t));
      } else {
        Gather(line, converted, scratch.Columns.data(), span);
      }
    }
    previousRow = sourceRow;
    previousLine = line;
  }
  return true;
}

}  // namespace platform
