// The AVX2 forms of the pixel loops, compiled for AVX2 alone and called only
// when the processor has it (PixelLoopsFast.cpp decides). Nothing here calls
// an inline function of a standard header: its out-of-line copy, compiled
// for AVX2, could be the one the linker keeps for the whole library.

#include <immintrin.h>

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
struct Mask {
  std::uint8_t bytes[32];
};
constexpr Mask SpreadMask(int channel, int block) {
  Mask mask{};
  for (int j = 0; j < 16; ++j) {
    const int at = 16 * block + j;
    const int pixel = at / 3;
    const std::uint8_t from =
        at % 3 == channel ? static_cast<std::uint8_t>((pixel & 1) * 8 + pixel / 2) : 0x80;
    mask.bytes[j] = mask.bytes[16 + j] = from;  // the same in both lanes
  }
  return mask;
}
constexpr Mask kSpread[3][3] = {
    {SpreadMask(0, 0), SpreadMask(0, 1), SpreadMask(0, 2)},
    {SpreadMask(1, 0), SpreadMask(1, 1), SpreadMask(1, 2)},
    {SpreadMask(2, 0), SpreadMask(2, 1), SpreadMask(2, 2)},
};

__m256i Spread(__m256i b, __m256i g, __m256i r, int block) {
  const auto mask = [block](int channel) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSpread[channel][block].bytes));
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

namespace {

// 4 bytes of `table` at each byte offset, never reading beyond the table's
// last 4 bytes at `last`: a lane whose offset lies beyond is read there and
// shifted down, so the wanted byte is the lane's low byte either way.
__m256i GatherBytes(const std::uint8_t* table, __m256i offset, __m256i last) {
  const __m256i clamped = _mm256_min_epu32(offset, last);
  const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(offset, clamped), 3);
  return _mm256_srlv_epi32(
      _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), clamped, 1), shift);
}

// The chroma part of the YuvIndex of 8 pairs, each a little-endian word U,
// Y0, V, Y1 (the top bits of U - 128 above those of V - 128), times `scale`.
__m256i ChromaPart(__m256i pair, int scale) {
  const __m256i top = _mm256_srli_epi32(
      _mm256_and_si256(_mm256_xor_si256(pair, _mm256_set1_epi32(0x00800080)),
                       _mm256_set1_epi32(0x00F800F8)),
      3);
  // (U top bits) * 32 + (V top bits), times the scale, in one multiply-add.
  return _mm256_madd_epi16(top, _mm256_set1_epi32(scale << 16 | 32 * scale));
}

__m256i LoadPairs(const std::uint8_t* in) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
}

}  // namespace

void PickBytesAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                   const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                   int pixels, int rows, int byteIndex, const std::uint8_t* table) {
  // Through the 256-byte table, gathers of 8 measured slower than the
  // compiler's scalar loop.
  if (table != nullptr) {
    scalar::PickBytes(dest, destOffset, destStep, src, srcOffset, srcStep, pixels, rows, byteIndex,
                      table);
    return;
  }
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

void YuvIndexToByteAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                        const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                        int pairs, int rows, const std::uint8_t* table) {
  const int blocks = pairs / 8;
  const __m256i last = _mm256_set1_epi32(kYuvIndexTableEntries - 4);
  const __m256i yBits = _mm256_set1_epi32(0x7C00);
  const __m256i lowByte = _mm256_set1_epi32(0xFF);
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 32, out += 16) {
      const __m256i pair = LoadPairs(in), chroma = ChromaPart(pair, 1);
      const __m256i first = GatherBytes(
          table, _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(pair, 1), yBits), chroma), last);
      const __m256i second = GatherBytes(
          table, _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(pair, 17), yBits), chroma),
          last);
      // Both bytes of a pair in the low word of its lane, then 8 words.
      const __m256i words = _mm256_or_si256(_mm256_and_si256(first, lowByte),
                                            _mm256_slli_epi32(_mm256_and_si256(second, lowByte), 8));
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(words, words), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    }
    scalar::YuvIndexToByte(out, 0, 0, in, 0, 0, pairs - 8 * blocks, 1, table);
  }
}

void YuvIndexToWordAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                        const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                        int pairs, int rows, const std::uint8_t* table) {
  const int blocks = pairs / 8;
  // Byte offsets: twice the index.
  const __m256i last = _mm256_set1_epi32(2 * kYuvIndexTableEntries - 4);
  const __m256i yBits = _mm256_set1_epi32(0xF800);
  const __m256i lowWord = _mm256_set1_epi32(0xFFFF);
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 32, out += 32) {
      const __m256i pair = LoadPairs(in), chroma = ChromaPart(pair, 2);
      const __m256i first =
          GatherBytes(table, _mm256_or_si256(_mm256_and_si256(pair, yBits), chroma), last);
      const __m256i second = GatherBytes(
          table, _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(pair, 16), yBits), chroma),
          last);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                          _mm256_or_si256(_mm256_and_si256(first, lowWord),
                                          _mm256_slli_epi32(second, 16)));
    }
    scalar::YuvIndexToWord(out, 0, 0, in, 0, 0, pairs - 8 * blocks, 1, table);
  }
}

}  // namespace driver::simd
