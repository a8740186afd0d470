// The AVX2 forms of the pixel loops, compiled for AVX2 alone and called only
// when the processor has it (PixelLoopsFast.cpp decides).

#include <immintrin.h>

#include <array>
#include <cstring>

#include "driver_support/PixelLoops.h"
#include "driver_support/PixelLoopsSimd.h"

namespace driver::simd {

namespace {

__m256i LoadLanes(const std::uint8_t* low, const std::uint8_t* high) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high),
                             reinterpret_cast<const __m128i*>(low));
}

// pshufb masks spreading the blue, green or red bytes of 16 pixels over the
// 48 bytes of their BGR triples, block k (0..2) of the 48. The colour bytes
// arrive as the 8 even pixels, then the 8 odd ones.
using Mask = std::array<std::uint8_t, 32>;
constexpr Mask SpreadMask(int channel, int block) {
  Mask mask{};
  for (int j = 0; j < 16; ++j) {
    const int at = 16 * block + j;
    const int pixel = at / 3;
    const std::uint8_t from =
        at % 3 == channel ? static_cast<std::uint8_t>((pixel & 1) * 8 + pixel / 2) : 0x80;
    mask[j] = mask[16 + j] = from;  // the same in both lanes
  }
  return mask;
}
constexpr std::array<std::array<Mask, 3>, 3> kSpread = {{
    {SpreadMask(0, 0), SpreadMask(0, 1), SpreadMask(0, 2)},
    {SpreadMask(1, 0), SpreadMask(1, 1), SpreadMask(1, 2)},
    {SpreadMask(2, 0), SpreadMask(2, 1), SpreadMask(2, 2)},
}};

__m256i Spread(__m256i b, __m256i g, __m256i r, int block) {
  const auto mask = [block](int channel) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSpread[channel][block].data()));
  };
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_shuffle_epi8(b, mask(0)), _mm256_shuffle_epi8(g, mask(1))),
      _mm256_shuffle_epi8(r, mask(2)));
}

// The offset of one colour for 8 pairs from their chroma bytes U, V, U, V, ...:
// (cu U + cv V - 128 (cu + cv)) >> 5, which is (cu u + cv v) >> 5 exactly.
__m256i ChromaOffset(__m256i chroma, int cu, int cv) {
  const __m256i factors = _mm256_set1_epi16(static_cast<std::int16_t>((cv << 8) | (cu & 0xFF)));
  const __m256i bias = _mm256_set1_epi16(static_cast<std::int16_t>(128 * (cu + cv)));
  return _mm256_srai_epi16(_mm256_sub_epi16(_mm256_maddubs_epi16(chroma, factors), bias), 5);
}

}  // namespace

void YuvToBgr24Avx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows) {
  const int blocks = pairs / 16;  // 32 pixels: 16 in each lane
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m256i lowWord = _mm256_set1_epi32(0x0000FFFF);
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 64, out += 96) {
      // Lane 0 holds pixels 0..15, lane 1 pixels 16..31.
      const __m256i first = LoadLanes(in, in + 32);
      const __m256i second = LoadLanes(in + 16, in + 48);
      const __m256i chroma =
          _mm256_packus_epi16(_mm256_and_si256(first, low), _mm256_and_si256(second, low));
      const __m256i y1 = _mm256_srli_epi16(first, 8), y2 = _mm256_srli_epi16(second, 8);
      const __m256i yEven =
          _mm256_packs_epi32(_mm256_and_si256(y1, lowWord), _mm256_and_si256(y2, lowWord));
      const __m256i yOdd = _mm256_packs_epi32(_mm256_srli_epi32(y1, 16), _mm256_srli_epi32(y2, 16));
      const __m256i b = ChromaOffset(chroma, 57, 0);
      const __m256i g = ChromaOffset(chroma, -11, -23);
      const __m256i r = ChromaOffset(chroma, 0, 45);
      // packus saturates to 0..255: the clamp.
      const __m256i blue = _mm256_packus_epi16(_mm256_add_epi16(yEven, b), _mm256_add_epi16(yOdd, b));
      const __m256i green = _mm256_packus_epi16(_mm256_add_epi16(yEven, g), _mm256_add_epi16(yOdd, g));
      const __m256i red = _mm256_packus_epi16(_mm256_add_epi16(yEven, r), _mm256_add_epi16(yOdd, r));
      const __m256i out0 = Spread(blue, green, red, 0);
      const __m256i out1 = Spread(blue, green, red, 1);
      const __m256i out2 = Spread(blue, green, red, 2);
      _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(out + 48), reinterpret_cast<__m128i*>(out),
                           out0);
      _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(out + 64),
                           reinterpret_cast<__m128i*>(out + 16), out1);
      _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(out + 80),
                           reinterpret_cast<__m128i*>(out + 32), out2);
    }
    scalar::YuvToBgr24(out, 0, 0, in, 0, 0, pairs - 16 * blocks, 1);
  }
}

void PickBytesAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                   const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                   int pixels, int rows, int byteIndex) {
  const int blocks = pixels / 32;
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m128i shift = _mm_cvtsi32_si128(8 * byteIndex);
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 64, out += 32) {
      const __m256i a = _mm256_and_si256(_mm256_srl_epi16(LoadLanes(in, in + 32), shift), low);
      const __m256i b = _mm256_and_si256(_mm256_srl_epi16(LoadLanes(in + 16, in + 48), shift), low);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(a, b));
    }
    scalar::PickBytes(out, 0, 0, in, 0, 0, pixels - 32 * blocks, 1, byteIndex, nullptr);
  }
}

namespace {

// The YuvIndex of each of the 16 pixels of 32 source bytes.
void YuvIndices(const std::uint8_t* in, std::uint16_t* index) {
  const __m256i uyvy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  // Words (U ^ 0x80) >> 3, (V ^ 0x80) >> 3, ... ; one 10-bit chroma part per
  // pair in the low word of its doubleword, copied to the high word.
  const __m256i chroma = _mm256_srli_epi16(
      _mm256_xor_si256(_mm256_and_si256(uyvy, _mm256_set1_epi16(0x00FF)), _mm256_set1_epi16(0x80)),
      3);
  const __m256i part =
      _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(chroma, 5), _mm256_set1_epi32(0x3FF)),
                      _mm256_srli_epi32(chroma, 16));
  const __m256i both = _mm256_or_si256(part, _mm256_slli_epi32(part, 16));
  _mm256_store_si256(reinterpret_cast<__m256i*>(index),
                     _mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(uyvy, 11), 10), both));
}

}  // namespace

int YuvIndexToByteAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                       const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                       int pairs, int rows, const std::uint8_t* table) {
  const int blocks = pairs / 8;
  alignas(32) std::uint16_t index[16];
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 32, out += 16) {
      YuvIndices(in, index);
      for (int half = 0; half < 2; ++half) {
        std::uint64_t eight = 0;
        for (int i = 0; i < 8; ++i) eight |= std::uint64_t{table[index[8 * half + i]]} << (8 * i);
        std::memcpy(out + 8 * half, &eight, 8);
      }
    }
  }
  return 8 * blocks;
}

int YuvIndexToWordAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                       const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                       int pairs, int rows, const std::uint8_t* table) {
  const int blocks = pairs / 8;
  alignas(32) std::uint16_t index[16];
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 32, out += 32) {
      YuvIndices(in, index);
      for (int quarter = 0; quarter < 4; ++quarter) {
        std::uint64_t four = 0;
        for (int i = 0; i < 4; ++i) {
          std::uint16_t entry;
          std::memcpy(&entry, table + 2 * std::size_t{index[4 * quarter + i]}, 2);
          four |= std::uint64_t{entry} << (16 * i);
        }
        std::memcpy(out + 8 * quarter, &four, 8);
      }
    }
  }
  return 8 * blocks;
}

}  // namespace driver::simd
