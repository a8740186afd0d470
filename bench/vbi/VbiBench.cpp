// What the VBI capture costs per field, against the field period (16.683 ms
// on 240-line standards, 20 ms on 288-line ones) and beside memcpy:
//   - OnField: the field service's bounded copy into the ring queue (and the
//     worker's wake-up), beside a memcpy of the same lines;
//   - the synthesis of one field's clean waveforms (four NABTS lines and the
//     caption line), beside a memcpy of the same bytes;
//   - the worker per field: decode, checks, library call, and with
//     re-insertion the synthesis and the hand-over to the simulated device.
// Runs on the simulated board in a temporary Windows directory.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "board/vbi/VbiSignal.h"
#include "capture_core/VbiCapture.h"
#include "capture_core/VideoInput.h"

namespace {

constexpr int PITCH = 1280;
constexpr int BURST = 16;
constexpr int CYCLE = 64;

void WriteSettings(bool reinsertion) {
  std::string directory = std::getenv("ZOL_WINDIR");
  std::ofstream(directory + "/ruk.ini") << "[VBI]\nQueueSize=32\n";
  std::ofstream(directory + "/zolsim.ini") << "[Board]\nReinsertion=" << (reinsertion ? 1 : 0)
                                           << "\n";
  board::Board::Instance().ReloadSettings();
}

// A capture attached to the board's kernel device, started, past its
// settle period, with a surface of sliced VBI rows to feed it.
class Rig {
 public:
  Rig(int lines, bool reinsertion) : Lines(lines) {
    WriteSettings(reinsertion);
    Input = std::make_unique<VideoInput>();
    Input->Channel.Open("zolvrtks", true);
    Capture = std::make_unique<VbiCapture>();
    Capture->Attach(nullptr, nullptr, Input.get());
    platform::RECT need;
    Capture->NegotiateWindow(need, 640, 480, lines == 12 ? 240 : 288, 0);
    Capture->OnStart();
    // 64 fields are 32 frames: the 5-bit frame counter comes back to where
    // it started, so cycling through them is a clean signal.
    std::vector<std::uint8_t> decoded(std::size_t(lines) * 64);
    for (int n = 0; n < CYCLE; ++n) {
      Signal.NextField(n % 2, Lines, decoded.data());
      std::vector<std::uint8_t> surface(std::size_t(lines) * PITCH, 0);
      for (int k = 0; k < Lines; ++k)
        board::EncodeSlicedLine(decoded.data() + k * 64, surface.data() + k * PITCH);
      Surfaces.push_back(std::move(surface));
    }
    for (int i = 0; i < VbiCapture::SETTLE_AFTER_START; ++i) {
      Push();
      Drain();
    }
  }
  ~Rig() {
    Capture.reset();
    Input->Channel.Close();
  }

  void Push() {
    int n = Fields++ % CYCLE;
    Capture->OnField(Surfaces[n].data(), n % 2, PITCH, n % 2);
  }
  void Drain() {
    while (Capture->Fill() != 0) std::this_thread::yield();
  }

  int Lines;
  int Fields = 0;
  board::VbiSignal Signal;
  std::vector<std::vector<std::uint8_t>> Surfaces;
  std::unique_ptr<VideoInput> Input;
  std::unique_ptr<VbiCapture> Capture;
};

void BM_OnFieldCopy(benchmark::State& state) {
  Rig rig(int(state.range(0)), false);
  for (auto _ : state) {
    for (int i = 0; i < BURST; ++i) rig.Push();
    state.PauseTiming();
    rig.Drain();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * BURST);
  state.counters["dropped"] = rig.Capture->Statistics().DroppedCount;
}
BENCHMARK(BM_OnFieldCopy)->Arg(12)->Arg(16);

void BM_MemcpyVbiLines(benchmark::State& state) {
  const int lines = int(state.range(0));
  std::vector<std::uint8_t> surface(std::size_t(lines) * PITCH, 7);
  std::vector<std::uint8_t> queue(std::size_t(BURST) * (lines * 128 + 4));
  for (auto _ : state) {
    std::uint8_t* entry = queue.data();
    for (int i = 0; i < BURST; ++i) {
      for (int k = 0; k < lines; ++k) std::memcpy(entry + 4 + k * 128, surface.data() + k * PITCH, 128);
      entry += lines * 128 + 4;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BURST);
}
BENCHMARK(BM_MemcpyVbiLines)->Arg(12)->Arg(16);

// The clean waveforms of one 240-line field: four NABTS lines and captions.
void BM_SynthesizeField(benchmark::State& state) {
  WriteSettings(false);
  VbiCapture capture;
  board::VbiSignal signal;
  std::vector<std::uint8_t> b(12 * 64);
  signal.NextField(0, 12, b.data());
  for (auto _ : state) {
    int block = 0;
    for (int k = board::NTSC_NABTS_FIRST; k < board::NTSC_NABTS_FIRST + board::NTSC_NABTS_LINES; ++k)
      block += capture.SynthesizeNabts(block, b.data() + k * 64 + 2) ? 1 : 0;
    capture.SynthesizeCaption(block, b.data() + 11 * 64 + 2);
    benchmark::DoNotOptimize(capture.WaveBlock(0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SynthesizeField);

void BM_MemcpyWaveLines(benchmark::State& state) {
  std::vector<std::uint8_t> from(5 * 1300, 72), to(5 * 1300);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemcpyWaveLines);

// The worker's time per field, bursts of fields pushed and drained; arg 0
// is the line count, arg 1 re-insertion (0 = library only).
void BM_WorkerPerField(benchmark::State& state) {
  Rig rig(int(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    for (int i = 0; i < BURST; ++i) rig.Push();
    rig.Drain();
  }
  state.SetItemsProcessed(state.iterations() * BURST);
  VbiStatistics s = rig.Capture->Statistics();
  state.counters["dropped"] = s.DroppedCount;
  state.counters["analysed"] = s.ProcessedFields;
}
BENCHMARK(BM_WorkerPerField)->Args({12, 0})->Args({12, 1})->Args({16, 1})->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::string directory = (std::filesystem::temp_directory_path() / "zolvbibench.XXXXXX").string();
  if (mkdtemp(directory.data()) == nullptr) return 1;
  setenv("ZOL_WINDIR", directory.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(directory);
  return 0;
}
