// The forms of the pixel loops the library calls, and the choice of the set
// of forms for the processor, made once. This file holds the SSE2 forms every
// x86-64 processor runs; the AVX2 and AVX-512 forms live in files compiled
// for those levels. Row tails shorter than a block go through the scalar
// forms, so every form shares one definition of each pixel; the tests hold
// each level to the scalar forms byte for byte.

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "driver_support/PixelLoops.h"
#include "driver_support/PixelLoopsSimd.h"

namespace driver {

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

void PickBytesSse2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                   const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                   int pixels, int rows, int byteIndex, const std::uint8_t* table) {
  // Without gathers the lookups bound the loop; the compiler's scalar loop
  // measured faster than hand-gathered stores.
  if (table != nullptr) {
    scalar::PickBytes(dest, destOffset, destStep, src, srcOffset, srcStep, pixels, rows, byteIndex,
                      table);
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

// The step of the planar format's chroma (8) 16 bytes at a time: the first
// byte of each of 16 quadwords, narrowed by three packs.
void SampleBytesSse2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                     const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                     int count, int rows, int byteStep) {
  if (byteStep != 8) {
    scalar::SampleBytes(dest, destOffset, destStep, src, srcOffset, srcStep, count, rows, byteStep);
    return;
  }
  // A block reads 128 bytes; the last one must end at the row's last sampled
  // byte, not 7 bytes beyond it.
  const int blocks = count > 0 ? (count - 1) / 16 : 0;
  const __m128i first = _mm_set_epi32(0, 0xFF, 0, 0xFF);
  const auto quads = [first](const std::uint8_t* in) {
    return _mm_packs_epi32(_mm_and_si128(Load(in), first), _mm_and_si128(Load(in + 16), first));
  };
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int block = 0; block < blocks; ++block, in += 128, out += 16) {
      // Each pack halves the width of the lanes; the zeros between the
      // sampled bytes go, the values (0..255) pass unchanged.
      const __m128i low = _mm_packs_epi32(quads(in), quads(in + 32));
      const __m128i high = _mm_packs_epi32(quads(in + 64), quads(in + 96));
      Store(out, _mm_packus_epi16(low, high));
    }
    scalar::SampleBytes(out, 0, 0, in, 0, 0, count - 16 * blocks, 1, byteStep);
  }
}

void CopyRowsSse2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                  const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                  int pairs, int rows) {
  if (pairs <= 0) return;
  for (int row = 0; row < rows; ++row)
    std::memcpy(dest + destOffset + row * destStep, src + srcOffset + row * srcStep,
                static_cast<std::size_t>(pairs) * 4);
}

void YuvIndexToByteSse2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                        const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                        int pairs, int rows, const std::uint8_t* table) {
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

void YuvIndexToWordSse2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                        const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                        int pairs, int rows, const std::uint8_t* table) {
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

// One set of forms per level.
struct Forms {
  decltype(&scalar::PickBytes) PickBytes;
  decltype(&scalar::SampleBytes) SampleBytes;
  decltype(&scalar::CopyRows) CopyRows;
  decltype(&scalar::YuvToBgr24) YuvToBgr24;
  decltype(&scalar::YuvIndexToByte) YuvIndexToByte;
  decltype(&scalar::YuvIndexToWord) YuvIndexToWord;
  decltype(&scalar::Yvu9Planes) Yvu9Planes;
};

void Yvu9PlanesBands(std::uint8_t* dest, const std::uint8_t* src, std::ptrdiff_t srcStep,
                     int width, int lines);

constexpr Forms kForms[] = {
    {PickBytesSse2, SampleBytesSse2, CopyRowsSse2, scalar::YuvToBgr24, YuvIndexToByteSse2,
     YuvIndexToWordSse2, Yvu9PlanesBands},
    {simd::PickBytesAvx2, SampleBytesSse2, CopyRowsSse2, simd::YuvToBgr24Avx2,
     simd::YuvIndexToByteAvx2, simd::YuvIndexToWordAvx2, Yvu9PlanesBands},
    {simd::PickBytesAvx512, simd::SampleBytesAvx512, simd::CopyRowsAvx512, simd::YuvToBgr24Avx2,
     simd::YuvIndexToByteAvx512, simd::YuvIndexToWordAvx512, simd::Yvu9PlanesAvx512},
};

simd::Level Detect() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
    return simd::Level::Avx512;
  if (__builtin_cpu_supports("avx2")) return simd::Level::Avx2;
  return simd::Level::Sse2;
}

std::atomic<simd::Level>& Chosen() {
  static std::atomic<simd::Level> chosen{simd::ProcessorLevel()};
  return chosen;
}

const Forms& Active() { return kForms[static_cast<int>(Chosen().load(std::memory_order_relaxed))]; }

// The planar picture from the forms of the level in use, in one pass over
// the source: bands of four lines, the band's luma, then the chroma of its
// first line while that line is still in the cache.
void Yvu9PlanesBands(std::uint8_t* dest, const std::uint8_t* src, std::ptrdiff_t srcStep,
                     int width, int lines) {
  const Forms& forms = Active();
  const std::ptrdiff_t w = width, h = lines;
  const std::ptrdiff_t vPlane = w * h, uPlane = w * h + (w * h) / 16;
  const int bands = lines / 4;
  for (int band = 0; band < bands; ++band) {
    const std::ptrdiff_t line = 4 * std::ptrdiff_t{band};
    forms.PickBytes(dest, line * w, w, src, line * srcStep, srcStep, width, 4, 1, nullptr);
    forms.SampleBytes(dest, vPlane + band * (w / 4), 0, src, line * srcStep + 2, 0, width / 4, 1, 8);
    forms.SampleBytes(dest, uPlane + band * (w / 4), 0, src, line * srcStep, 0, width / 4, 1, 8);
  }
  const std::ptrdiff_t rest = 4 * std::ptrdiff_t{bands};
  forms.PickBytes(dest, rest * w, w, src, rest * srcStep, srcStep, width, lines - 4 * bands, 1,
                  nullptr);
}

}  // namespace

simd::Level simd::ProcessorLevel() {
  static const Level level = Detect();
  return level;
}

simd::Level simd::ActiveLevel() { return Chosen().load(std::memory_order_relaxed); }

void simd::LimitLevelForTests(Level level) {
  Chosen().store(std::min(level, ProcessorLevel()), std::memory_order_relaxed);
}

void PickBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
               const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
               int pixels, int rows, int byteIndex, const std::uint8_t* table) {
  Active().PickBytes(dest, destOffset, destStep, src, srcOffset, srcStep, pixels, rows, byteIndex,
                     table);
}

void SampleBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                 const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                 int count, int rows, int byteStep) {
  Active().SampleBytes(dest, destOffset, destStep, src, srcOffset, srcStep, count, rows, byteStep);
}

void CopyRows(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
              const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
              int pairs, int rows) {
  Active().CopyRows(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows);
}

void YuvToBgr24(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                int pairs, int rows) {
  Active().YuvToBgr24(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows);
}

void YuvIndexToByte(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table) {
  Active().YuvIndexToByte(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows, table);
}

void YuvIndexToWord(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table) {
  Active().YuvIndexToWord(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows, table);
}

void Yvu9Planes(std::uint8_t* dest, const std::uint8_t* src, std::ptrdiff_t srcStep, int width,
                int lines) {
  Active().Yvu9Planes(dest, src, srcStep, width, lines);
}

}  // namespace driver
