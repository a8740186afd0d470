// The AVX-512 forms of the pixel loops (F, BW, VL and VBMI), compiled for
// that level alone and called only when the processor has it
// (PixelLoopsFast.cpp decides). As in the AVX2 file, nothing here calls an
// inline function of a standard header.

// GCC 12's AVX-512 broadcasts (_mm512_set1_*) start from a self-initialised
// register, which its own uninitialised-use warning flags in the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "driver_support/PixelLoops.h"
#include "driver_support/PixelLoopsSimd.h"

namespace driver::simd {

namespace {

struct Bytes64 {
  std::uint8_t bytes[64];
};
constexpr Bytes64 Iota() {
  Bytes64 iota{};
  for (int i = 0; i < 64; ++i) iota.bytes[i] = static_cast<std::uint8_t>(i);
  return iota;
}
constexpr Bytes64 kIota = Iota();

__m512i Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
void Store(std::uint8_t* p, __m512i v) { _mm512_storeu_si512(p, v); }

// Byte 2 i + byteIndex of the 128 bytes of two registers, for i = 0..63.
__m512i PickIndex(int byteIndex) {
  const __m512i iota = Load(kIota.bytes);
  return _mm512_add_epi8(_mm512_add_epi8(iota, iota), _mm512_set1_epi8(static_cast<char>(byteIndex)));
}

// The 256-byte table in four registers; bit 6 of an index picks between the
// two of a half, bit 7 between the halves.
struct Table256 {
  __m512i q0, q1, q2, q3;
};
__m512i Lookup(const Table256& table, __m512i index) {
  const __m512i low = _mm512_permutex2var_epi8(table.q0, index, table.q1);
  const __m512i high = _mm512_permutex2var_epi8(table.q2, index, table.q3);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

template <bool Translate>
void PickRows(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
              const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
              int pixels, int rows, int byteIndex, const std::uint8_t* table) {
  const int blocks = pixels / 64;
  const __m512i pick = PickIndex(byteIndex);
  Table256 loaded{};
  if constexpr (Translate) loaded = {Load(table), Load(table + 64), Load(table + 128), Load(table + 192)};
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 128, out += 64) {
      const __m512i picked = _mm512_permutex2var_epi8(Load(in), pick, Load(in + 64));
      Store(out, Translate ? Lookup(loaded, picked) : picked);
    }
    scalar::PickBytes(out, 0, 0, in, 0, 0, pixels - 64 * blocks, 1, byteIndex, table);
  }
}

// 4 bytes of `table` at each byte offset, never reading beyond the table's
// last 4 bytes at `last`: a lane whose offset lies beyond is read there and
// shifted down, so the wanted byte is the lane's low byte either way.
__m512i GatherBytes(const std::uint8_t* table, __m512i offset, __m512i last) {
  const __m512i clamped = _mm512_min_epu32(offset, last);
  const __m512i shift = _mm512_slli_epi32(_mm512_sub_epi32(offset, clamped), 3);
  return _mm512_srlv_epi32(_mm512_i32gather_epi32(clamped, table, 1), shift);
}

// vpternlogd operations: (a ^ b) & c and (a & b) | c.
constexpr int XOR_AND = 0x28;
constexpr int AND_OR = 0xEA;

// The chroma part of the YuvIndex of 16 pairs, each a little-endian word U,
// Y0, V, Y1 (the top bits of U - 128 above those of V - 128), times `scale`.
__m512i ChromaPart(__m512i pair, int scale) {
  const __m512i top = _mm512_srli_epi32(
      _mm512_ternarylogic_epi32(pair, _mm512_set1_epi32(0x00800080), _mm512_set1_epi32(0x00F800F8),
                                XOR_AND),
      3);
  return _mm512_madd_epi16(top, _mm512_set1_epi32(scale << 16 | 32 * scale));
}

// The mask of the first `count` bytes of a register, count 0 to 63.
__mmask64 FirstBytes(std::ptrdiff_t count) { return (std::uint64_t{1} << count) - 1; }

}  // namespace

void PickBytesAvx512(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                     const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                     int pixels, int rows, int byteIndex, const std::uint8_t* table) {
  if (table != nullptr)
    PickRows<true>(dest, destOffset, destStep, src, srcOffset, srcStep, pixels, rows, byteIndex,
                   table);
  else
    PickRows<false>(dest, destOffset, destStep, src, srcOffset, srcStep, pixels, rows, byteIndex,
                    nullptr);
}

void YuvIndexToByteAvx512(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                          const std::uint8_t* src, std::ptrdiff_t srcOffset,
                          std::ptrdiff_t srcStep, int pairs, int rows,
                          const std::uint8_t* table) {
  const int blocks = pairs / 16;
  const __m512i last = _mm512_set1_epi32(kYuvIndexTableEntries - 4);
  const __m512i yBits = _mm512_set1_epi32(0x7C00);
  const __m512i lowByte = _mm512_set1_epi32(0xFF);
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 64, out += 32) {
      const __m512i pair = Load(in), chroma = ChromaPart(pair, 1);
      const __m512i first = GatherBytes(
          table, _mm512_ternarylogic_epi32(_mm512_srli_epi32(pair, 1), yBits, chroma, AND_OR), last);
      const __m512i second = GatherBytes(
          table, _mm512_ternarylogic_epi32(_mm512_srli_epi32(pair, 17), yBits, chroma, AND_OR),
          last);
      // Both bytes of a pair in the low word of its lane, narrowed to words.
      const __m512i words =
          _mm512_ternarylogic_epi32(first, lowByte, _mm512_slli_epi32(second, 8), AND_OR);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvtepi32_epi16(words));
    }
    scalar::YuvIndexToByte(out, 0, 0, in, 0, 0, pairs - 16 * blocks, 1, table);
  }
}

void YuvIndexToWordAvx512(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                          const std::uint8_t* src, std::ptrdiff_t srcOffset,
                          std::ptrdiff_t srcStep, int pairs, int rows,
                          const std::uint8_t* table) {
  const int blocks = pairs / 16;
  // Byte offsets: twice the index.
  const __m512i last = _mm512_set1_epi32(2 * kYuvIndexTableEntries - 4);
  const __m512i yBits = _mm512_set1_epi32(0xF800);
  const __m512i lowWord = _mm512_set1_epi32(0xFFFF);
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 64, out += 64) {
      const __m512i pair = Load(in), chroma = ChromaPart(pair, 2);
      const __m512i first =
          GatherBytes(table, _mm512_ternarylogic_epi32(pair, yBits, chroma, AND_OR), last);
      const __m512i second = GatherBytes(
          table, _mm512_ternarylogic_epi32(_mm512_srli_epi32(pair, 16), yBits, chroma, AND_OR),
          last);
      Store(out, _mm512_ternarylogic_epi32(first, lowWord, _mm512_slli_epi32(second, 16), AND_OR));
    }
    scalar::YuvIndexToWord(out, 0, 0, in, 0, 0, pairs - 16 * blocks, 1, table);
  }
}

void SampleBytesAvx512(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                       const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                       int count, int rows, int byteStep) {
  if (byteStep != 8 || count <= 0) {
    scalar::SampleBytes(dest, destOffset, destStep, src, srcOffset, srcStep, count, rows, byteStep);
    return;
  }
  // Bytes 0, 8, ..., 120 of the 128 bytes of two registers.
  const __m512i iota = Load(kIota.bytes);
  const __m512i pick = _mm512_slli_epi16(_mm512_and_si512(iota, _mm512_set1_epi8(15)), 3);
  // The row ends at its last sampled byte: the last block's loads are masked
  // there rather than reading the 7 bytes after it.
  const std::ptrdiff_t rowBytes = 8 * std::ptrdiff_t{count - 1} + 1;
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (std::ptrdiff_t at = 0, done = 0; done < count; at += 128, done += 16) {
      const std::ptrdiff_t left = rowBytes - at;
      __m512i low, high;
      if (left >= 128) {
        low = Load(in + at);
        high = Load(in + at + 64);
      } else {
        low = _mm512_maskz_loadu_epi8(left >= 64 ? ~__mmask64{0} : FirstBytes(left), in + at);
        high = _mm512_maskz_loadu_epi8(left > 64 ? FirstBytes(left - 64) : 0, in + at + 64);
      }
      const __m128i sampled = _mm512_castsi512_si128(_mm512_permutex2var_epi8(low, pick, high));
      const std::ptrdiff_t bytes = count - done < 16 ? count - done : 16;
      _mm_mask_storeu_epi8(out + done, static_cast<__mmask16>(FirstBytes(bytes)), sampled);
    }
  }
}

void Yvu9PlanesAvx512(std::uint8_t* dest, const std::uint8_t* src, std::ptrdiff_t srcStep,
                      int width, int lines) {
  // One pass over the source in bands of four lines. The first line of a
  // band gives its luma and the band's chroma from the same two loads: a
  // second permute of them gathers U (bytes 0, 8, ..., 120) into the low 16
  // bytes and V (2, 10, ..., 122) into the next 16.
  const std::ptrdiff_t w = width, h = lines;
  const std::ptrdiff_t vPlane = w * h, uPlane = w * h + (w * h) / 16;
  const int blocks = width / 64, chroma = width / 4;
  const __m512i iota = Load(kIota.bytes);
  const __m512i pickLuma = PickIndex(1);
  // 8 j for j < 16, 8 (j - 16) + 2 for j = 16..31; the upper half is unused.
  const __m512i pickChroma = _mm512_add_epi8(
      _mm512_slli_epi16(_mm512_and_si512(iota, _mm512_set1_epi8(15)), 3),
      _mm512_and_si512(_mm512_srli_epi16(iota, 3), _mm512_set1_epi8(2)));
  const int bands = lines / 4;
  for (int band = 0; band < bands; ++band) {
    const std::ptrdiff_t line = 4 * std::ptrdiff_t{band};
    const std::uint8_t* in = src + line * srcStep;
    std::uint8_t* luma = dest + line * w;
    std::uint8_t* u = dest + uPlane + band * (w / 4);
    std::uint8_t* v = dest + vPlane + band * (w / 4);
    for (int block = 0; block < blocks; ++block) {
      const __m512i low = Load(in + 128 * block), high = Load(in + 128 * block + 64);
      Store(luma + 64 * block, _mm512_permutex2var_epi8(low, pickLuma, high));
      const __m512i sampled = _mm512_permutex2var_epi8(low, pickChroma, high);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(u + 16 * block),
                       _mm512_castsi512_si128(sampled));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 16 * block),
                       _mm512_extracti32x4_epi32(sampled, 1));
    }
    const std::ptrdiff_t done = 64 * std::ptrdiff_t{blocks};
    scalar::PickBytes(luma, done, 0, in, 2 * done, 0, width - 64 * blocks, 1, 1, nullptr);
    scalar::SampleBytes(v, 16 * blocks, 0, in, 2 * done + 2, 0, chroma - 16 * blocks, 1, 8);
    scalar::SampleBytes(u, 16 * blocks, 0, in, 2 * done, 0, chroma - 16 * blocks, 1, 8);
    PickRows<false>(dest, (line + 1) * w, w, src, (line + 1) * srcStep, srcStep, width, 3, 1,
                    nullptr);
  }
  const std::ptrdiff_t rest = 4 * std::ptrdiff_t{bands};
  PickRows<false>(dest, rest * w, w, src, rest * srcStep, srcStep, width, lines - 4 * bands, 1,
                  nullptr);
}

void CopyRowsAvx512(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows) {
  if (pairs <= 0) return;
  const std::ptrdiff_t bytes = 4 * std::ptrdiff_t{pairs};
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    // Stores that straddle cache lines cost twice: a masked head brings the
    // destination to a line boundary. Masked-off bytes are neither read nor
    // written (nor can they fault).
    std::ptrdiff_t at = -reinterpret_cast<std::intptr_t>(out) & 63;
    if (at > bytes) at = bytes;
    _mm512_mask_storeu_epi8(out, FirstBytes(at), _mm512_maskz_loadu_epi8(FirstBytes(at), in));
    for (; at + 256 <= bytes; at += 256) {
      const __m512i a = Load(in + at), b = Load(in + at + 64), c = Load(in + at + 128),
                    d = Load(in + at + 192);
      _mm512_store_si512(out + at, a);
      _mm512_store_si512(out + at + 64, b);
      _mm512_store_si512(out + at + 128, c);
      _mm512_store_si512(out + at + 192, d);
    }
    for (; at + 64 <= bytes; at += 64) _mm512_store_si512(out + at, Load(in + at));
    const __mmask64 rest = FirstBytes(bytes - at);
    _mm512_mask_storeu_epi8(out + at, rest, _mm512_maskz_loadu_epi8(rest, in + at));
  }
}

}  // namespace driver::simd
