// How late a completed field reaches a sink. The board's engine thread is
// stopped and each field is completed on the benchmark's thread (RunField)
// with capture frozen, so a field costs the board no copying. The latency
// runs from the moment the engine made the field visible (its event
// signalled, or its flag raised for the 2 ms poll: LastSignalled) to the
// sink's OnField, so the engine's own work on the field stays out of it.
// The floor is a bare platform event wake-up between two threads, stamped
// the same way: just before SetEvent.
//
// Each iteration is one field; the latencies are recorded and reported as
// counters p50_us and p99_us (the iteration time itself includes waiting
// for the sink and, on the timer path, a random pause that puts the field
// at any phase of the timer, so it means little).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "capture_core/VideoInput.h"
#include "platform/display/DirectDraw.h"
#include "platform/base/Threads.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

void ReportPercentiles(benchmark::State& state, std::vector<std::int64_t>& latencies) {
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) {
    std::size_t index = static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1));
    return static_cast<double>(latencies[index]) / 1000.0;
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

// Waits (spinning politely) until counter moves past seen; false after 1 s.
bool WaitPast(const std::atomic<int>& counter, int seen) {
  Clock::time_point give_up = Clock::now() + std::chrono::seconds(1);
  while (counter.load() == seen) {
    if (Clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

// ------------------------------------------------------------ floor

struct WakeUp {
  platform::Handle Event = nullptr;
  std::atomic<bool> Stop{false};
  std::atomic<std::int64_t> WokenAt{0};
  std::atomic<int> Wakes{0};
};

platform::DWORD Waiter(void* parameter) {
  auto* wake = static_cast<WakeUp*>(parameter);
  for (;;) {
    platform::WaitForSingleObject(wake->Event, platform::INFINITE);
    std::int64_t now = NowNs();
    if (wake->Stop) return 0;
    wake->WokenAt = now;
    ++wake->Wakes;
  }
}

void BM_EventWakeFloor(benchmark::State& state) {
  WakeUp wake;
  wake.Event = platform::CreateEvent(nullptr, platform::FALSE, platform::FALSE, nullptr);
  platform::Handle thread = platform::CreateThread(nullptr, 0, &Waiter, &wake, 0, nullptr);
  platform::SetThreadPriority(thread, platform::THREAD_PRIORITY_TIME_CRITICAL);
  std::vector<std::int64_t> latencies;
  for (auto _ : state) {
    int seen = wake.Wakes.load();
    std::int64_t start = NowNs();
    platform::SetEvent(wake.Event);
    if (!WaitPast(wake.Wakes, seen)) {
      state.SkipWithError("the waiter did not wake");
      break;
    }
    latencies.push_back(wake.WokenAt.load() - start);
  }
  wake.Stop = true;
  platform::SetEvent(wake.Event);
  platform::WaitForSingleObject(thread, platform::INFINITE);
  platform::CloseHandle(thread);
  platform::CloseHandle(wake.Event);
  ReportPercentiles(state, latencies);
}
BENCHMARK(BM_EventWakeFloor)->Iterations(2000)->UseRealTime();

// ------------------------------------------------------------ field service

class StampingSink : public FieldSink {
 public:
  void OnField(const platform::BYTE*, int, int, int) override {
    ReachedAt = NowNs();
    ++Fields;
  }
  bool NegotiateWindow(platform::RECT& need, int width, int, int lines, int) override {
    need = {0, 23, width, 23 + lines};
    return true;
  }
  bool OnStart() override { return true; }
  bool OnStop() override { return true; }

  std::atomic<std::int64_t> ReachedAt{0};
  std::atomic<int> Fields{0};
};

// A Windows directory of the benchmark's own with the board's settings.
class BenchWindowsDirectory {
 public:
  explicit BenchWindowsDirectory(const std::string& boardSettings) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zolbench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) Path = pattern;
    ::setenv("ZOL_WINDIR", Path.c_str(), 1);
    std::ofstream(std::filesystem::path(Path) / "zolsim.ini") << boardSettings;
  }
  ~BenchWindowsDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  std::string Path;
};

void MeasureFieldService(benchmark::State& state, bool interrupts) {
  BenchWindowsDirectory directory(std::string("[Board]\nInterrupts=") + (interrupts ? "1" : "0") +
                                  "\n");
  board::Board& board = board::Board::Instance();
  if (!board.Reset()) {
    state.SkipWithError("the board is in use");
    return;
  }
  platform::ComPointer<platform::IDirectDraw2> directDraw = platform::CreateDirectDraw();
  if (!directDraw) {
    state.SkipWithError("no DirectDraw");
    return;
  }

  StampingSink sink;
  std::vector<std::int64_t> latencies;
  {
    VideoInput input;
    if (!input.Open()) {
      state.SkipWithError("the video input did not open");
      return;
    }
    // From here on fields complete only when the benchmark says so.
    board.Engine().Stop();
    input.DirectDraw = directDraw.get();
    input.Sinks[2] = &sink;
    input.SetStandard(4);
    if (!input.SetCaptureSize(384, 288) || !input.PrepareCapture()) {
      state.SkipWithError("capture could not be prepared");
      input.Close();
      return;
    }
    input.StartAcquisition();
    // Fields are signalled but nothing is copied into memory.
    input.Freeze(true);
    // Fields arrive at any phase of the 2 ms timer; completing the next one
    // right after the last was seen would lock onto the timer's period.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase(0, 1999);
    for (auto _ : state) {
      if (!interrupts) std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
      int seen = sink.Fields.load();
      const auto before = board.Engine().LastSignalled();
      board.Engine().RunField();
      const auto signalled = board.Engine().LastSignalled();
      if (signalled == before) {
        state.SkipWithError("the engine did not signal the field");
        break;
      }
      if (!WaitPast(sink.Fields, seen)) {
        state.SkipWithError("the field did not reach the sink");
        break;
      }
      latencies.push_back(sink.ReachedAt.load() -
                          std::chrono::duration_cast<std::chrono::nanoseconds>(
                              signalled.time_since_epoch()).count());
    }
    input.ReleaseCapture();
    input.Sinks[2] = nullptr;
    input.Close();
  }
  directDraw.reset();
  ReportPercentiles(state, latencies);
}

void BM_FieldServiceThread(benchmark::State& state) { MeasureFieldService(state, true); }
BENCHMARK(BM_FieldServiceThread)->Iterations(2000)->UseRealTime();

void BM_FieldServiceTimer(benchmark::State& state) { MeasureFieldService(state, false); }
BENCHMARK(BM_FieldServiceTimer)->Iterations(500)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
