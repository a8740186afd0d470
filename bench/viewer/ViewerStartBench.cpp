// Start-up of the viewer, headless on the simulated board: from the first
// step of ViewerApp::Start to the first picture of the test pattern in the
// video window (the white bar in place). Beside it, the baseline: copying
// one full PAL frame of UYVY with memcpy.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "board/Board.h"
#include "capture_core/OverlayOutput.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Threads.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPixels.h"
#include "tests/support/TempWindowsDirectory.h"
#include "viewer/Resources.h"
#include "viewer/ViewerApp.h"

namespace {

using namespace platform;

// The left bar (75 % white) is in the video window's pixels.
bool PictureShown() {
  HWND video = viewer::App().Output != nullptr ? viewer::App().Output->Window.load() : nullptr;
  auto pixels = video != nullptr ? GetWindowPixels(video) : nullptr;
  if (pixels == nullptr) return false;
  auto view = pixels->Lock();
  if (view.width() < 16 || view.height() < 16) return false;
  const std::uint32_t p = view.pixels()[view.height() / 4 * view.pitch() + view.width() / 16];
  const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
  return r > 150 && g > 150 && b > 150 && r - b < 30 && b - r < 30;
}

void PumpUntilPicture() {
  MSG message;
  for (int i = 0; i < 5000 && !PictureShown(); ++i) {
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
    Sleep(1);
  }
}

void BM_StartToFirstPicture(benchmark::State& state) {
  zoltest::TempWindowsDirectory windir;
  viewer::RegisterViewerResources(GetModuleHandle(nullptr));
  for (auto _ : state) {
    viewer::ResetApp();
    board::Board::Instance().Reset();
    const auto start = std::chrono::steady_clock::now();
    if (!viewer::App().Start(GetModuleHandle(nullptr), SW_SHOWNORMAL)) {
      state.SkipWithError("start-up failed");
      break;
    }
    PumpUntilPicture();
    const auto shown = std::chrono::steady_clock::now();
    if (!PictureShown()) state.SkipWithError("no picture");
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    PostMessage(viewer::App().MainWindow, WM_CLOSE, 0, 0);
    viewer::App().Run();
  }
}
BENCHMARK(BM_StartToFirstPicture)->UseManualTime()->Iterations(3)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_CopyPalFrame_memcpy(benchmark::State& state) {
  std::vector<char> source(768 * 576 * 2, 0x40), dest(source.size());
  for (auto _ : state) {
    std::memcpy(dest.data(), source.data(), source.size());
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyPalFrame_memcpy)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
