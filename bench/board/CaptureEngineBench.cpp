// What one captured field costs the simulated board (render the source,
// scale, copy into video memory), beside memcpy of the field's bytes, and the
// device-memory copy beside memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "board/Board.h"
#include "board/DeviceMemory.h"
#include "board/ZolApi32/ZolApi32.h"
#include "platform/display/DeviceIo.h"

namespace {

constexpr int PITCH = 1280;
constexpr int LINES = 240;

// The decoder set up and started as the capture core does it, so each field
// is rendered and written.
void ConfigureFieldCapture(board::Board& board) {
  board.Reset();
  ZolOpen();
  ZolSelectInput(2, 4);
  ZolSetStandard(1);
  ZolSetWindow(1, 22, LINES, LINES, 0, 640, 640, 0, 0);
  ZolWriteRegister(0x150, 0x82);
  const std::uint32_t offset = board.Memory().Allocate(PITCH * 263 * 2);
  board.Registers().Store(0xD0, (offset + PITCH * 263) / 8 | 0x41000000);
  board.Registers().Store(0xD4, offset / 8 | 0x59000000);
}

void BM_EngineField(benchmark::State& state) {
  board::Board& board = board::Board::Instance();
  ConfigureFieldCapture(board);
  for (auto _ : state) board.Engine().RunField();
  if (board.Engine().FieldsWritten() == 0) state.SkipWithError("no field was written");
  state.SetBytesProcessed(state.iterations() * PITCH * LINES);
}
BENCHMARK(BM_EngineField);

void BM_MemcpyField(benchmark::State& state) {
  std::vector<std::uint8_t> from(PITCH * LINES, 1), to(PITCH * LINES);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * PITCH * LINES);
}
BENCHMARK(BM_MemcpyField);

void BM_DeviceMemoryCopy(benchmark::State& state) {
  std::vector<std::uint8_t> from(PITCH * LINES, 1), to(PITCH * LINES);
  for (auto _ : state) {
    board::DeviceMemory::Copy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * PITCH * LINES);
}
BENCHMARK(BM_DeviceMemoryCopy);

}  // namespace

BENCHMARK_MAIN();
