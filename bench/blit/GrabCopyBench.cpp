// The grab copy: one 288-line UYVY field (768 pixels, pitch 1536) decimated
// to a capture height by the output's accumulator, beside memcpy moving the
// same kept bytes as one block.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "capture_core/OverlayOutput.h"

namespace {

constexpr int LINES = 288;
constexpr int WIDTH_BYTES = 768 * 2;

void GrabCopy(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  std::vector<platform::BYTE> field(static_cast<std::size_t>(LINES) * WIDTH_BYTES, 0x80);
  std::vector<platform::BYTE> dest(static_cast<std::size_t>(height) * WIDTH_BYTES);
  for (auto _ : state) {
    OverlayOutput::CopyDecimated(field.data(), WIDTH_BYTES, dest.data(), WIDTH_BYTES, WIDTH_BYTES,
                                 LINES, height);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(height) * WIDTH_BYTES);
}

void MemcpyKeptBytes(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * WIDTH_BYTES;
  std::vector<platform::BYTE> field(static_cast<std::size_t>(LINES) * WIDTH_BYTES, 0x80);
  std::vector<platform::BYTE> dest(bytes);
  for (auto _ : state) {
    std::memcpy(dest.data(), field.data(), bytes);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

BENCHMARK(GrabCopy)->Arg(288)->Arg(144)->Arg(72);
BENCHMARK(MemcpyKeptBytes)->Arg(288)->Arg(144)->Arg(72);

}  // namespace
