// The forms of the pixel loops the library calls. The byte picks and the
// 24-bit arithmetic run 32 pixels at a time in AVX2 registers where the
// processor has them (the byte picks 16 at a time in SSE2 otherwise); the
// YUV index loops compute 16 indices at a time, look them up one by one and
// gather the results into 8-byte stores (the lookups, not the arithmetic,
// bound them). Row tails shorter than
// a block go through the scalar forms, so both forms share one definition of
// every pixel. Each must stay byte-exact against its scalar form (the tests
// compare them exhaustively over the colour space).

#include <emmintrin.h>

#include <cstring>

#include "driver_support/PixelLoops.h"
#include "driver_support/PixelLoopsSimd.h"

namespace driver {

bool simd::HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

namespace {

__m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

// The two YuvIndex values of the pair whose bytes U, Y0, V, Y1 are the
// little-endian word `pair`.
struct PairIndex {
  std::uint32_t first, second;
};
PairIndex YuvIndexPair(std::uint32_t pair) {
  const std::uint32_t chroma = pair ^ 0x00800080u;
  const std::uint32_t part = (chroma >> 3 & 0x1F) << 5 | (chroma >> 19 & 0x1F);
  return {(pair >> 11 & 0x1F) << 10 | part, (pair >> 27) << 10 | part};
}

}  // namespace

void PickBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
               const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
               int pixels, int rows, int byteIndex, const std::uint8_t* table) {
  // Through a table the lookups bound the loop; the compiler's scalar loop
  // measured faster than hand-gathered stores.
  if (table != nullptr) {
    scalar::PickBytes(dest, destOffset, destStep, src, srcOffset, srcStep, pixels, rows, byteIndex,
                      table);
    return;
  }
  if (simd::HasAvx2()) {
    simd::PickBytesAvx2(dest, destOffset, destStep, src, srcOffset, srcStep, pixels, rows,
                        byteIndex);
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
  if (simd::HasAvx2())
    simd::YuvToBgr24Avx2(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows);
  else
    scalar::YuvToBgr24(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows);
}

void YuvIndexToByte(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table) {
  if (simd::HasAvx2() && pairs >= 8) {
    const int done = simd::YuvIndexToByteAvx2(dest, destOffset, destStep, src, srcOffset, srcStep,
                                              pairs, rows, table);
    destOffset += 2 * done;
    srcOffset += 4 * done;
    pairs -= done;
  }
  const int blocks = pairs / 4;
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 16, out += 8) {
      std::uint64_t eight = 0;
      for (int i = 0; i < 4; ++i) {
        const PairIndex index = YuvIndexPair(Load32(in + 4 * i));
        eight |= (std::uint64_t{table[index.first]} | std::uint64_t{table[index.second]} << 8)
                 << (16 * i);
      }
      std::memcpy(out, &eight, 8);
    }
    scalar::YuvIndexToByte(out, 0, 0, in, 0, 0, pairs - 4 * blocks, 1, table);
  }
}

void YuvIndexToWord(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table) {
  if (simd::HasAvx2() && pairs >= 8) {
    const int done = simd::YuvIndexToWordAvx2(dest, destOffset, destStep, src, srcOffset, srcStep,
                                              pairs, rows, table);
    destOffset += 4 * done;
    srcOffset += 4 * done;
    pairs -= done;
  }
  const int blocks = pairs / 2;
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 8, out += 8) {
      std::uint64_t four = 0;
      for (int i = 0; i < 2; ++i) {
        const PairIndex index = YuvIndexPair(Load32(in + 4 * i));
        std::uint16_t first, second;
        std::memcpy(&first, table + 2 * index.first, 2);
        std::memcpy(&second, table + 2 * index.second, 2);
        four |= (std::uint64_t{first} | std::uint64_t{second} << 16) << (32 * i);
      }
      std::memcpy(out, &four, 8);
    }
    scalar::YuvIndexToWord(out, 0, 0, in, 0, 0, pairs - 2 * blocks, 1, table);
  }
}

}  // namespace driver
