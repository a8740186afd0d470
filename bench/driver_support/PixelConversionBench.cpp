// The frame conversions of the capture driver library, each as the library
// composes it from the pixel loops, on a 768 x 576 and a 320 x 240 UYVY frame,
// beside memcpy of the same source bytes; the 24-bit conversion also beside
// libyuv (UYVY to ARGB to RGB24, a row at a time through a cached row) and
// libswscale (UYVY to BGR24, bottom-up through a negative stride). The
// scalar forms run too, to show what the faster forms buy. The UYVY copy
// also runs beside memcpy called once per row (Rows/Memcpy) and beside a
// copy of the whole frame by plain stores (Block/StoreCopy). The two formats
// by YUV index also run beside their bound (Gather/*): a bare loop of one
// table lookup per pixel, over the same table and the same indices worked
// out beforehand, into the same bottom-up rows; Gather/WordVector is the
// same for the 16-bit table by AVX-512 gathers.
//
// Read the figures as ratios of medians within one run:
//   --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
// GCC 12's AVX-512 conversions start from a self-initialised register, which
// its own uninitialised-use warning flags in the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <libyuv.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include "capture_core/OverlayOutput.h"
#include "driver_support/PixelLoops.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Frame {
  int width;
  int height;
  Bytes uyvy;
};

const Frame& TestFrame(int width, int height) {
  static Frame frames[3] = {{768, 576, {}}, {320, 240, {}}, {768, 288, {}}};
  Frame& frame = width == 320 ? frames[1] : height == 576 ? frames[0] : frames[2];
  if (frame.uyvy.empty()) {
    frame.uyvy.resize(std::size_t(width) * height * 2);
    std::mt19937 random(5);
    for (auto& b : frame.uyvy) b = static_cast<std::uint8_t>(random());
  }
  return frame;
}

// Serves as the 8-bit table (its first half) and the 16-bit one.
const Bytes& Table() {
  static const Bytes table = [] {
    Bytes made(2 * driver::kYuvIndexTableEntries);
    std::mt19937 random(6);
    for (auto& b : made) b = static_cast<std::uint8_t>(random());
    return made;
  }();
  return table;
}

// The YuvIndex of every pixel of the frame, in pixel order.
const std::vector<std::uint16_t>& Indices(const Frame& frame) {
  static std::vector<std::uint16_t> made[3];
  std::vector<std::uint16_t>& indices =
      made[frame.width == 320 ? 1 : frame.height == 576 ? 0 : 2];
  if (indices.empty()) {
    const std::uint8_t* in = frame.uyvy.data();
    for (std::size_t pair = 0; pair < frame.uyvy.size() / 4; ++pair, in += 4) {
      indices.push_back(static_cast<std::uint16_t>(driver::YuvIndex(in[1], in[0], in[2])));
      indices.push_back(static_cast<std::uint16_t>(driver::YuvIndex(in[3], in[0], in[2])));
    }
  }
  return indices;
}

// Bytes per table entry: 1 or 2.
template <int EntryBytes>
void Gather(benchmark::State& state) {
  const Frame& frame = TestFrame(int(state.range(0)), int(state.range(1)));
  const int w = frame.width, h = frame.height;
  const std::uint16_t* indices = Indices(frame).data();
  const std::uint8_t* table = Table().data();
  Bytes dest(static_cast<std::size_t>(EntryBytes) * w * h);
  for (auto _ : state) {
    for (int y = 0; y < h; ++y) {
      const std::uint16_t* in = indices + std::size_t(y) * w;
      std::uint8_t* out = dest.data() + std::size_t(h - 1 - y) * EntryBytes * w;
      for (int x = 0; x < w; ++x) {
        if constexpr (EntryBytes == 1) {
          out[x] = table[in[x]];
        } else {
          std::memcpy(out + 2 * x, table + 2 * std::size_t(in[x]), 2);
        }
      }
    }
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(frame.uyvy.size()));
}

// The bottom-up copy of the frame's rows by memcpy, one call per row: what
// the UYVY copy does, by the C library. The whole-frame memcpy beside it
// writes one block and may use a copy that never reads the destination.
void RowMemcpy(benchmark::State& state) {
  const Frame& frame = TestFrame(int(state.range(0)), int(state.range(1)));
  const std::size_t row = std::size_t(2) * frame.width;
  Bytes dest(frame.uyvy.size());
  for (auto _ : state) {
    for (int y = 0; y < frame.height; ++y)
      std::memcpy(dest.data() + (frame.height - 1 - y) * row, frame.uyvy.data() + y * row, row);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(frame.uyvy.size()));
}

// The whole frame copied as one block by ordinary 16-byte stores, no rows:
// the cost of a copy whose stores must first read each destination line.
void BlockStoreCopy(benchmark::State& state) {
  const Frame& frame = TestFrame(int(state.range(0)), int(state.range(1)));
  Bytes dest(frame.uyvy.size());
  for (auto _ : state) {
    const std::uint8_t* in = frame.uyvy.data();
    std::uint8_t* out = dest.data();
    for (std::size_t at = 0; at + 64 <= dest.size(); at += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 48));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 16), b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 32), c);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 48), d);
    }
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(frame.uyvy.size()));
}

// Gather/Word by the processor's gather instruction (AVX-512, 16 lookups
// at a time) instead of scalar loads: the bound of a vector form that has
// its indices for free. Each lookup reads 4 bytes, so the table is read
// from a copy with 2 bytes to spare at its end.
__attribute__((target("avx512f,avx512bw"))) void GatherWordsAvx512(
    const std::uint16_t* indices, const std::uint8_t* table, std::uint8_t* dest, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const std::uint16_t* in = indices + std::size_t(y) * w;
    std::uint8_t* out = dest + std::size_t(h - 1 - y) * 2 * w;
    int x = 0;
    for (; x + 16 <= w; x += 16) {
      const __m512i index =
          _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x),
                          _mm512_cvtepi32_epi16(_mm512_i32gather_epi32(index, table, 2)));
    }
    for (; x < w; ++x) std::memcpy(out + 2 * x, table + 2 * std::size_t(in[x]), 2);
  }
}

void GatherWordVector(benchmark::State& state) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw")) {
    state.SkipWithError("the processor has no AVX-512");
    return;
  }
  const Frame& frame = TestFrame(int(state.range(0)), int(state.range(1)));
  const std::uint16_t* indices = Indices(frame).data();
  Bytes table(Table());
  table.resize(table.size() + 2);
  Bytes dest(std::size_t(2) * frame.width * frame.height);
  for (auto _ : state) {
    GatherWordsAvx512(indices, table.data(), dest.data(), frame.width, frame.height);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(frame.uyvy.size()));
}

enum class Conversion { Memcpy, Luma, LumaTable, YuvIndex8, Word16, Bgr24, FirstByte, Yvu9, Uyvy };

std::size_t DestBytes(Conversion c, int w, int h) {
  switch (c) {
    case Conversion::Memcpy:
    case Conversion::Word16:
    case Conversion::Uyvy:
      return std::size_t(2) * w * h;
    case Conversion::Bgr24:
      return std::size_t(3) * w * h;
    case Conversion::Yvu9:
      return std::size_t(w) * h + std::size_t(w) * h / 16 + std::size_t(w / 4) * (h / 4);
    default:
      return std::size_t(w) * h;
  }
}

// The routines: bottom-up rows of length L, the planar format top-down.
template <bool Scalar>
void Convert(Conversion c, std::uint8_t* dest, const Frame& frame) {
  namespace loops = driver;
  const int w = frame.width, h = frame.height, stride = 2 * w;
  const std::uint8_t* src = frame.uyvy.data();
  const std::uint8_t* table = Table().data();
  const auto up = [h](int length) { return std::ptrdiff_t(h - 1) * length; };
  auto pick = Scalar ? driver::scalar::PickBytes : loops::PickBytes;
  switch (c) {
    case Conversion::Memcpy:
      std::memcpy(dest, src, frame.uyvy.size());
      break;
    case Conversion::Luma:
      pick(dest, up(w), -w, src, 0, stride, w, h, 1, nullptr);
      break;
    case Conversion::LumaTable:
      pick(dest, up(w), -w, src, 0, stride, w, h, 1, table);
      break;
    case Conversion::FirstByte:
      pick(dest, up(w), -w, src, 0, stride, w, h, 0, nullptr);
      break;
    case Conversion::YuvIndex8:
      (Scalar ? driver::scalar::YuvIndexToByte : loops::YuvIndexToByte)(dest, up(w), -w, src, 0,
                                                                       stride, w / 2, h, table);
      break;
    case Conversion::Word16:
      (Scalar ? driver::scalar::YuvIndexToWord : loops::YuvIndexToWord)(
          dest, up(2 * w), -2 * w, src, 0, stride, w / 2, h, table);
      break;
    case Conversion::Bgr24:
      (Scalar ? driver::scalar::YuvToBgr24 : loops::YuvToBgr24)(dest, up(3 * w), -3 * w, src, 0,
                                                               stride, w / 2, h);
      break;
    case Conversion::Uyvy:
      (Scalar ? driver::scalar::CopyRows : loops::CopyRows)(dest, up(2 * w), -2 * w, src, 0, stride,
                                                           w / 2, h);
      break;
    case Conversion::Yvu9:
      (Scalar ? driver::scalar::Yvu9Planes : loops::Yvu9Planes)(dest, src, stride, w, h);
      break;
  }
}

template <bool Scalar>
void Run(benchmark::State& state, Conversion c) {
  const Frame& frame = TestFrame(int(state.range(0)), int(state.range(1)));
  Bytes dest(DestBytes(c, frame.width, frame.height));
  for (auto _ : state) {
    Convert<Scalar>(c, dest.data(), frame);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(frame.uyvy.size()));
}

void Fast(benchmark::State& state, Conversion c) { Run<false>(state, c); }
void Scalar(benchmark::State& state, Conversion c) { Run<true>(state, c); }

void LibYuvBgr24(benchmark::State& state) {
  const Frame& frame = TestFrame(int(state.range(0)), int(state.range(1)));
  const int w = frame.width, h = frame.height;
  Bytes dest(std::size_t(3) * w * h), row(std::size_t(4) * w);
  for (auto _ : state) {
    for (int y = 0; y < h; ++y) {
      libyuv::UYVYToARGB(frame.uyvy.data() + std::size_t(y) * 2 * w, 2 * w, row.data(), 4 * w, w, 1);
      libyuv::ARGBToRGB24(row.data(), 4 * w, dest.data() + std::size_t(h - 1 - y) * 3 * w, 3 * w, w,
                          1);
    }
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(frame.uyvy.size()));
}

void SwScaleBgr24(benchmark::State& state) {
  const Frame& frame = TestFrame(int(state.range(0)), int(state.range(1)));
  const int w = frame.width, h = frame.height;
  Bytes dest(std::size_t(3) * w * h);
  SwsContext* context = sws_getContext(w, h, AV_PIX_FMT_UYVY422, w, h, AV_PIX_FMT_BGR24,
                                       SWS_POINT, nullptr, nullptr, nullptr);
  if (!context) {
    state.SkipWithError("sws_getContext failed");
    return;
  }
  const std::uint8_t* srcPlanes[1] = {frame.uyvy.data()};
  const int srcStrides[1] = {2 * w};
  std::uint8_t* destPlanes[1] = {dest.data() + std::size_t(h - 1) * 3 * w};
  const int destStrides[1] = {-3 * w};
  for (auto _ : state) {
    sws_scale(context, srcPlanes, srcStrides, 0, h, destPlanes, destStrides);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  sws_freeContext(context);
  state.SetBytesProcessed(state.iterations() * std::int64_t(frame.uyvy.size()));
}

// The stream path per frame: the field service's copy of one 288-line
// field out of video memory into the capture buffer, then the conversion
// into the driver's buffer; beside memcpy of the field.
void StreamFrame(benchmark::State& state, Conversion c) {
  const Frame& field = TestFrame(768, 288);
  Frame capture{768, 288, Bytes(field.uyvy.size())};
  Bytes dest(DestBytes(c, capture.width, capture.height));
  for (auto _ : state) {
    OverlayOutput::CopyDecimated(field.uyvy.data(), 2 * field.width, capture.uyvy.data(),
                                 2 * capture.width, 2 * capture.width, field.height,
                                 capture.height);
    if (c != Conversion::Memcpy) Convert<false>(c, dest.data(), capture);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(field.uyvy.size()));
}

BENCHMARK_CAPTURE(StreamFrame, FieldCopyOnly, Conversion::Memcpy);
BENCHMARK_CAPTURE(StreamFrame, Uyvy, Conversion::Uyvy);
BENCHMARK_CAPTURE(StreamFrame, Bgr24, Conversion::Bgr24);
BENCHMARK_CAPTURE(StreamFrame, Luma, Conversion::Luma);
BENCHMARK_CAPTURE(StreamFrame, Yvu9, Conversion::Yvu9);
BENCHMARK_CAPTURE(StreamFrame, YuvIndex8, Conversion::YuvIndex8);
BENCHMARK_CAPTURE(StreamFrame, Word16, Conversion::Word16);

#define ZOL_CONVERSION(name)                                                                   \
  BENCHMARK_CAPTURE(Fast, name, Conversion::name)->Args({768, 576})->Args({320, 240}); \
  BENCHMARK_CAPTURE(Scalar, name, Conversion::name)->Args({768, 576})->Args({320, 240})

BENCHMARK_CAPTURE(Fast, Memcpy, Conversion::Memcpy)->Args({768, 576})->Args({320, 240});
ZOL_CONVERSION(Luma);
ZOL_CONVERSION(LumaTable);
ZOL_CONVERSION(FirstByte);
ZOL_CONVERSION(YuvIndex8);
ZOL_CONVERSION(Word16);
ZOL_CONVERSION(Bgr24);
ZOL_CONVERSION(Yvu9);
ZOL_CONVERSION(Uyvy);
BENCHMARK_TEMPLATE(Gather, 1)->Name("Gather/Byte")->Args({768, 576})->Args({320, 240});
BENCHMARK_TEMPLATE(Gather, 2)->Name("Gather/Word")->Args({768, 576})->Args({320, 240});
BENCHMARK(GatherWordVector)->Name("Gather/WordVector")->Args({768, 576})->Args({320, 240});
BENCHMARK(RowMemcpy)->Name("Rows/Memcpy")->Args({768, 576})->Args({320, 240});
BENCHMARK(BlockStoreCopy)->Name("Block/StoreCopy")->Args({768, 576})->Args({320, 240});
BENCHMARK(LibYuvBgr24)->Args({768, 576})->Args({320, 240});
BENCHMARK(SwScaleBgr24)->Args({768, 576})->Args({320, 240});

}  // namespace
BENCHMARK_MAIN();
