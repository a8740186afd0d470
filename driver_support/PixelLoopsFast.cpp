// The forms of the pixel loops the library calls. The byte picks and the
// 24-bit arithmetic run 16 pixels at a time in SSE2/SSSE3 registers; the
// table loops compute eight indices at a time and look them up one by one
// (the lookups, not the arithmetic, bound them). Row tails shorter than a
// block go through the scalar forms, so both forms share one definition of
// every pixel. Each must stay byte-exact against its scalar form (the tests
// compare them exhaustively over the colour space).

#include <emmintrin.h>
#include <tmmintrin.h>

#include <array>
#include <cstring>

#include "driver_support/PixelLoops.h"

namespace driver {

namespace {

#define ZOL_SSSE3 __attribute__((target("ssse3")))

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// pshufb masks spreading 16 bytes of one colour over the 48 bytes of 16
// BGR pixels: block k (0..2) of channel c picks byte j of the block from
// pixel (16 k + j) / 3 when (16 k + j) % 3 == c, else writes zero.
using Mask = std::array<std::uint8_t, 16>;
constexpr Mask SpreadMask(int channel, int block) {
  Mask mask{};
  for (int j = 0; j < 16; ++j) {
    const int at = 16 * block + j;
    mask[j] = at % 3 == channel ? static_cast<std::uint8_t>(at / 3) : 0x80;
  }
  return mask;
}
constexpr std::array<std::array<Mask, 3>, 3> kSpread = {{
    {SpreadMask(0, 0), SpreadMask(0, 1), SpreadMask(0, 2)},
    {SpreadMask(1, 0), SpreadMask(1, 1), SpreadMask(1, 2)},
    {SpreadMask(2, 0), SpreadMask(2, 1), SpreadMask(2, 2)},
}};

__m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four pixel pairs (16 source bytes) to the blue, green and red of their
// eight pixels as 16-bit values before clamping.
struct Bgr16 {
  __m128i b, g, r;
};
Bgr16 PairsToBgr16(__m128i uyvy) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  // Words U, V, U, V, ... as U - 128 and V - 128.
  const __m128i chroma = _mm_sub_epi16(_mm_and_si128(uyvy, low), _mm_set1_epi16(128));
  const __m128i u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(chroma, 0xA0), 0xA0);  // 0,0,2,2
  const __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(chroma, 0xF5), 0xF5);  // 1,1,3,3
  const __m128i y = _mm_srli_epi16(uyvy, 8);
  const __m128i b = _mm_srai_epi16(_mm_mullo_epi16(u, _mm_set1_epi16(57)), 5);
  const __m128i g = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(u, _mm_set1_epi16(-11)),
                                                 _mm_mullo_epi16(v, _mm_set1_epi16(-23))),
                                   5);
  const __m128i r = _mm_srai_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(45)), 5);
  return {_mm_add_epi16(y, b), _mm_add_epi16(y, g), _mm_add_epi16(y, r)};
}

ZOL_SSSE3 __m128i Spread(__m128i b, __m128i g, __m128i r, int block) {
  const auto mask = [&](int channel) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSpread[channel][block].data()));
  };
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, mask(0)), _mm_shuffle_epi8(g, mask(1))),
                      _mm_shuffle_epi8(r, mask(2)));
}

ZOL_SSSE3 void YuvToBgr24Ssse3(std::uint8_t* dest, std::ptrdiff_t destOffset,
                               std::ptrdiff_t destStep, const std::uint8_t* src,
                               std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep, int pairs,
                               int rows) {
  const int blocks = pairs / 8;
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 32, out += 48) {
      const Bgr16 first = PairsToBgr16(Load(in));
      const Bgr16 second = PairsToBgr16(Load(in + 16));
      // packus saturates to 0..255: the clamp.
      const __m128i b = _mm_packus_epi16(first.b, second.b);
      const __m128i g = _mm_packus_epi16(first.g, second.g);
      const __m128i r = _mm_packus_epi16(first.r, second.r);
      Store(out, Spread(b, g, r, 0));
      Store(out + 16, Spread(b, g, r, 1));
      Store(out + 32, Spread(b, g, r, 2));
    }
    scalar::YuvToBgr24(out, 0, 0, in, 0, 0, pairs - 8 * blocks, 1);
  }
}

// YuvIndex of the eight pixels of four pairs (16 source bytes).
__m128i PairsToYuvIndex(__m128i uyvy) {
  // Words (U ^ 0x80) >> 3, (V ^ 0x80) >> 3, ... ; one 10-bit chroma part per
  // pair in the low word of its doubleword, copied to the high word.
  const __m128i chroma =
      _mm_srli_epi16(_mm_xor_si128(_mm_and_si128(uyvy, _mm_set1_epi16(0x00FF)),
                                   _mm_set1_epi16(0x0080)),
                     3);
  const __m128i part = _mm_or_si128(_mm_and_si128(_mm_slli_epi32(chroma, 5), _mm_set1_epi32(0x3FF)),
                                    _mm_srli_epi32(chroma, 16));
  const __m128i both = _mm_or_si128(part, _mm_slli_epi32(part, 16));
  return _mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(uyvy, 11), 10), both);
}

template <typename Write>
void YuvIndexRows(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                  const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                  int pairs, int rows, int bytesPerPixel, Write write) {
  const int blocks = pairs / 4;
  alignas(16) std::uint16_t index[8];
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 16, out += 8 * bytesPerPixel) {
      _mm_store_si128(reinterpret_cast<__m128i*>(index), PairsToYuvIndex(Load(in)));
      for (int i = 0; i < 8; ++i) write(out + i * bytesPerPixel, index[i]);
    }
    for (int pair = 4 * blocks; pair < pairs; ++pair, in += 4, out += 2 * bytesPerPixel) {
      write(out, static_cast<std::uint16_t>(YuvIndex(in[1], in[0], in[2])));
      write(out + bytesPerPixel, static_cast<std::uint16_t>(YuvIndex(in[3], in[0], in[2])));
    }
  }
}

}  // namespace

void PickBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
               const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
               int pixels, int rows, int byteIndex, const std::uint8_t* table) {
  if (table != nullptr) {
    scalar::PickBytes(dest, destOffset, destStep, src, srcOffset, srcStep, pixels, rows,
                      byteIndex, table);
    return;
  }
  const int blocks = pixels / 16;
  const __m128i low = _mm_set1_epi16(0x00FF);
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    if (byteIndex == 1) {
      for (int block = 0; block < blocks; ++block, in += 32, out += 16)
        Store(out, _mm_packus_epi16(_mm_srli_epi16(Load(in), 8), _mm_srli_epi16(Load(in + 16), 8)));
    } else {
      for (int block = 0; block < blocks; ++block, in += 32, out += 16)
        Store(out, _mm_packus_epi16(_mm_and_si128(Load(in), low), _mm_and_si128(Load(in + 16), low)));
    }
    scalar::PickBytes(out, 0, 0, in, 0, 0, pixels - 16 * blocks, 1, byteIndex, nullptr);
  }
}

void SampleBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                 const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                 int count, int rows, int byteStep) {
  // One byte in every 8 of every fourth line: the loads, not the loop, cost.
  scalar::SampleBytes(dest, destOffset, destStep, src, srcOffset, srcStep, count, rows, byteStep);
}

void CopyRows(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
              const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
              int pairs, int rows) {
  if (pairs <= 0) return;
  for (int row = 0; row < rows; ++row)
    std::memcpy(dest + destOffset + row * destStep, src + srcOffset + row * srcStep,
                static_cast<std::size_t>(pairs) * 4);
}

void YuvToBgr24(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                int pairs, int rows) {
  if (HasSsse3())
    YuvToBgr24Ssse3(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows);
  else
    scalar::YuvToBgr24(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows);
}

void YuvIndexToByte(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table) {
  YuvIndexRows(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows, 1,
               [table](std::uint8_t* out, std::uint16_t index) { *out = table[index]; });
}

void YuvIndexToWord(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table) {
  YuvIndexRows(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows, 2,
               [table](std::uint8_t* out, std::uint16_t index) {
                 std::memcpy(out, table + 2 * std::size_t{index}, 2);
               });
}

}  // namespace driver
