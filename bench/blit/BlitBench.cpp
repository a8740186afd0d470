// The FourCC blit's pixel work: one UYVY field (768 x 288) converted to RGB
// and stretched into a window, by our routine, by libyuv (UYVY to ARGB, then
// a nearest-sample ARGB scale; and libyuv's fastest composition for each
// size, the baseline ours must meet) and by libswscale (point sampling), in
// the same process on the same input. The "maxError" counter of the 1:1 cases is
// the largest channel difference from the exact BT.601 conversion, so the
// speed figures can be read at equal quality.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <libyuv.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/display/BlitConversion.h"

namespace {

constexpr int FieldWidth = 768;
constexpr int FieldHeight = 288;

struct Field {
  std::vector<std::uint8_t> bytes;
  platform::UyvyPicture picture;
};

const Field& TestField() {
  static const Field field = [] {
    Field made;
    made.bytes.resize(static_cast<std::size_t>(FieldWidth) * 2 * FieldHeight);
    std::mt19937 random(7);
    for (auto& b : made.bytes) b = static_cast<std::uint8_t>(random());
    made.picture = {made.bytes.data(), FieldWidth * 2, FieldWidth, FieldHeight};
    return made;
  }();
  return field;
}

int MaxError(const std::vector<std::uint32_t>& rgb) {
  const auto& bytes = TestField().bytes;
  int worst = 0;
  for (int y = 0; y < FieldHeight; ++y)
    for (int x = 0; x < FieldWidth; ++x) {
      const std::uint8_t* pair = &bytes[static_cast<std::size_t>(y) * FieldWidth * 2 + (x & ~1) * 2];
      const std::uint32_t want = platform::ReferenceUyvyToRgb(pair[1 + 2 * (x & 1)], pair[0], pair[2]);
      const std::uint32_t got = rgb[static_cast<std::size_t>(y) * FieldWidth + x];
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF)));
    }
  return worst;
}

void Run(benchmark::State& state, platform::UyvyConversion convert) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height);
  platform::RgbPicture dest{window.data(), width, width, height};
  const platform::RECT source{0, 0, FieldWidth, FieldHeight};
  const platform::RECT target{0, 0, width, height};
  platform::BlitScratch scratch;
  scratch.Convert = convert;
  for (auto _ : state) {
    platform::StretchUyvyToRgb(TestField().picture, source, dest, target, target, scratch);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  if (width == FieldWidth && height == FieldHeight) state.counters["maxError"] = MaxError(window);
}

// The product's choice: libyuv's row arithmetic in our one-pass AVX-512 /
// AVX2 loop, in our stretch.
void Ours(benchmark::State& state) { Run(state, platform::ConvertUyvyFused); }
// The same loop limited to AVX2, as machines without AVX-512 run it.
void OursAvx2(benchmark::State& state) { Run(state, platform::ConvertUyvyFusedAvx2); }
// Our own scalar row conversion in the same stretch.
void OursScalar(benchmark::State& state) { Run(state, platform::ConvertUyvyScalar); }

void LibYuv(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height);
  std::vector<std::uint32_t> converted(static_cast<std::size_t>(FieldWidth) * FieldHeight);
  const bool oneToOne = width == FieldWidth && height == FieldHeight;
  for (auto _ : state) {
    const auto& field = TestField();
    auto* target = reinterpret_cast<std::uint8_t*>(oneToOne ? window.data() : converted.data());
    libyuv::UYVYToARGB(field.bytes.data(), FieldWidth * 2, target, FieldWidth * 4, FieldWidth,
                       FieldHeight);
    if (!oneToOne)
      libyuv::ARGBScale(reinterpret_cast<const std::uint8_t*>(converted.data()), FieldWidth * 4,
                        FieldWidth, FieldHeight, reinterpret_cast<std::uint8_t*>(window.data()),
                        width * 4, width, height, libyuv::kFilterNone);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  if (oneToOne) state.counters["maxError"] = MaxError(window);
}

// libyuv's fastest composition for each job, as a user of its public API
// would write it (its opaque alpha left in place, which only flatters it):
// - the same size: UYVYToARGB straight into the window;
// - the width kept, the height doubled: each field row converted by
//   UYVYToARGB straight into its first window row, then copied to the next;
// - any other size: each field row used converted by UYVYToARGB into a
//   scratch row, scaled across by ARGBScale (that one row, kFilterNone)
//   into its first window row, and that row copied to the rows that repeat
//   it. (Converting the whole field, then one ARGBScale of it, the `LibYuv`
//   entry, takes about twice as long at 1024 x 768.)
void LibYuvBest(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(FieldWidth) * 4);
  const auto& field = TestField();
  auto* out = reinterpret_cast<std::uint8_t*>(window.data());
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  const auto fieldRow = [&](int y) {
    return field.bytes.data() + static_cast<std::size_t>(y) * FieldWidth * 2;
  };
  for (auto _ : state) {
    if (width == FieldWidth && height == FieldHeight) {
      libyuv::UYVYToARGB(field.bytes.data(), FieldWidth * 2, out, FieldWidth * 4, FieldWidth,
                         FieldHeight);
    } else if (width == FieldWidth && height == 2 * FieldHeight) {
      for (int y = 0; y < FieldHeight; ++y) {
        std::uint8_t* first = out + 2 * y * rowBytes;
        libyuv::UYVYToARGB(fieldRow(y), FieldWidth * 2, first, FieldWidth * 4, FieldWidth, 1);
        std::memcpy(first + rowBytes, first, rowBytes);
      }
    } else {
      int previous = -1;
      for (int y = 0; y < height; ++y) {
        const int sourceRow = (2 * y + 1) * FieldHeight / (2 * height);
        std::uint8_t* line = out + y * rowBytes;
        if (sourceRow == previous) {
          std::memcpy(line, line - rowBytes, rowBytes);
          continue;
        }
        libyuv::UYVYToARGB(fieldRow(sourceRow), FieldWidth * 2, row.data(), FieldWidth * 4,
                           FieldWidth, 1);
        libyuv::ARGBScale(row.data(), FieldWidth * 4, FieldWidth, 1, line, width * 4, width, 1,
                          libyuv::kFilterNone);
        previous = sourceRow;
      }
    }
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
}

void SwScale(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height);
  SwsContext* context = sws_getContext(FieldWidth, FieldHeight, AV_PIX_FMT_UYVY422, width, height,
                                       AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
  if (!context) {
    state.SkipWithError("sws_getContext failed");
    return;
  }
  const std::uint8_t* sourcePlanes[1] = {TestField().bytes.data()};
  const int sourceStrides[1] = {FieldWidth * 2};
  std::uint8_t* destPlanes[1] = {reinterpret_cast<std::uint8_t*>(window.data())};
  const int destStrides[1] = {width * 4};
  for (auto _ : state) {
    sws_scale(context, sourcePlanes, sourceStrides, 0, FieldHeight, destPlanes, destStrides);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  sws_freeContext(context);
  if (width == FieldWidth && height == FieldHeight) state.counters["maxError"] = MaxError(window);
}

void Memcpy(benchmark::State& state) {
  // The floor: moving the finished window's bytes once.
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * state.range(1) * 4;
  std::vector<std::uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

#define ZOL_BLIT_SIZES Args({768, 288})->Args({768, 576})->Args({1024, 768})
BENCHMARK(Ours)->ZOL_BLIT_SIZES;
BENCHMARK(OursAvx2)->ZOL_BLIT_SIZES;
BENCHMARK(OursScalar)->ZOL_BLIT_SIZES;
BENCHMARK(LibYuv)->ZOL_BLIT_SIZES;
BENCHMARK(LibYuvBest)->ZOL_BLIT_SIZES;
BENCHMARK(SwScale)->ZOL_BLIT_SIZES;
BENCHMARK(Memcpy)->ZOL_BLIT_SIZES;

}  // namespace


BENCHMARK_MAIN();
